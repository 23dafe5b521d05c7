# Shared by the benchmark scripts (sourced, not run): the tarvik-probe to time, wall-clock times
# and medians. The sourcing script sets `repo` (the checkout) and `probe` (empty for the default).

# Sets probe to build/release's tarvik-probe when none was given, building it when missing.
use_release_probe() {
    if [[ -n $probe ]]; then
        return
    fi
    local build=$repo/build/release
    probe=$build/tools/tarvik-probe/tarvik-probe
    if [[ ! -x $probe ]]; then
        cmake --preset release -S "$repo" -B "$build" >/dev/null
        cmake --build "$build" --target tarvik-probe >/dev/null
    fi
}

# Milliseconds since START, a `date +%s%N` reading.
milliseconds_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# The median of the numbers given; the mean of the middle two for an even count.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Empties the kernel's page, dentry and inode caches so that the next run reads from the disk
# (needs root); fails with a message where that is not permitted.
drop_caches() {
    if [[ ! -w /proc/sys/vm/drop_caches ]]; then
        echo "cold runs need to write /proc/sys/vm/drop_caches (run as root)" >&2
        return 1
    fi
    sync
    echo 3 >/proc/sys/vm/drop_caches
}
