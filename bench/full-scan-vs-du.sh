#!/usr/bin/env bash
# Times a full `tarvik-probe scan` (all 19 scanners at once, as the application runs them) on a
# generated machine of about 500,000 entries shaped like a developer's (bench/make-engine-home.py),
# warm cache, side by side in the same run with:
#
#   du -sx over the same home: the cost of looking at every entry once;
#   the scanners one at a time: one `scan --category` per scanner, summed.
#
#   a baseline probe's full scan, when --baseline is given (say the build before a change).
#
# For each it reports wall time, CPU time (user + system) and peak memory (maximum resident set,
# from /usr/bin/time), the medians over --runs runs, the ratios and the load average. The aims:
# the full scan's wall time at most 0.25x du -sx, its peak memory under 100 MB.
# --no-singles leaves out the scanners one at a time; --cold starts every run from empty caches.
#
# The scan sees only the generated machine: its applications folder, Trash (XDG_DATA_HOME),
# system and per-user temporary folders (TMPDIR) are pointed there; docker, xcrun and
# xcode-select are absent, git and ps are the system's.
#
# usage: bench/full-scan-vs-du.sh [--root DIR] [--entries N] [--runs N] [--probe PATH]
#                                 [--baseline PATH] [--no-singles] [--cold]
#   --root   where the machine is made (kept and reused; default $TMPDIR/tarvik-bench-engine)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
root=${TMPDIR:-/tmp}/tarvik-bench-engine
entries=500000
runs=3
probe=""
baseline=""
singles=yes
cold=no

while [[ $# -gt 0 ]]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --no-singles) singles=no; shift ;;
    --cold) cold=yes; shift ;;
    *) echo "usage: $0 [--root DIR] [--entries N] [--runs N] [--probe PATH] [--baseline PATH]" \
            "[--no-singles] [--cold]" >&2; exit 2 ;;
    esac
done

if [[ ! -x /usr/bin/time ]]; then
    echo "$0: needs GNU time (/usr/bin/time, Debian package \"time\"; scripts/install-deps)" >&2
    exit 1
fi
use_release_probe

python3 "$here/make-engine-home.py" "$root" --entries "$entries"
home=$root/home
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-bench-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

missing=$root/no-such-tool
# Four months after the machine was made: downloads, temporary files and leftovers are old, so
# those scanners measure and fingerprint their rows too.
later=$(($(date +%s) + 120 * 86400))
options=(scan --home "$home" --now "$later" --full-disk-access yes
      --path "applications=$root/Applications" --path "temporary-roots=$root/tmp"
      --path "other-disk-roots=$root/no-other-disks"
      --tool "docker=$missing" --tool "xcrun=$missing" --tool "xcode-select=$missing")
scan=("$probe" "${options[@]}")
export XDG_DATA_HOME=$root/data TMPDIR=$root/user-tmp

# The first category of each scanner: `--category` runs exactly the scanners that fill it.
scanners=(projects xcode simulators android packageCaches editors docker aiModels aiAgents apps
          leftovers appCaches logs browserCaches installers oldDownloads temporary devices trash)

# Runs a command under /usr/bin/time; prints "wall cpu peak" (seconds, seconds, kilobytes).
measured() {
    [[ $cold == yes ]] && drop_caches
    /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" "$@" >"$scratch/out" 2>"$scratch/err" || {
        echo "FAILED: $*" >&2
        cat "$scratch/err" >&2
        exit 1
    }
    awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$scratch/time"
}

# Warm the caches: every entry's metadata in memory for all three.
du -sx "$home" >/dev/null
"${scan[@]}" >/dev/null

full=()
du=()
single=()
base=()
if [[ -n $baseline ]]; then
    "$baseline" "${options[@]}" >/dev/null
fi
for ((run = 1; run <= runs; run++)); do
    full+=("$(measured "${scan[@]}")")
    lines=$(wc -l <"$scratch/out")
    if [[ $lines -ne 22 ]]; then
        echo "the full scan printed $lines lines, not one per category (22)" >&2
        exit 1
    fi
    du+=("$(measured du -sx "$home")")
    if [[ -n $baseline ]]; then
        base+=("$(measured "$baseline" "${options[@]}")")
    fi
    if [[ $singles == no ]]; then
        printf 'run %d: full scan %s   du -sx %s   baseline %s   (wall s, cpu s, peak KB)\n' \
            "$run" "${full[-1]}" "${du[-1]}" "${base[*]: -1}"
        continue
    fi
    wall=0 cpu=0 peak=0
    each=()
    for category in "${scanners[@]}"; do
        read -r w c p <<<"$(measured "${scan[@]}" --category "$category")"
        each+=("$category $w")
        wall=$(awk -v a="$wall" -v b="$w" 'BEGIN { print a + b }')
        cpu=$(awk -v a="$cpu" -v b="$c" 'BEGIN { print a + b }')
        peak=$((p > peak ? p : peak))
    done
    single+=("$wall $cpu $peak")
    printf 'run %d: full scan %s   du -sx %s   one at a time %s   (wall s, cpu s, peak KB)\n' \
        "$run" "${full[-1]}" "${du[-1]}" "${single[-1]}"
done

# The median of one column (1 wall, 2 cpu, 3 peak) of the given "wall cpu peak" lines.
column_median() {
    local column=$1
    shift
    median $(printf '%s\n' "$@" | awk -v c="$column" '{ print $c }')
}

echo "home: $home ($(find "$home" -xdev | wc -l) entries; $(find "$root" -xdev | wc -l) with the" \
    "applications, Trash and temporary folders)"
echo "$([[ $cold == yes ]] && echo cold || echo warm) cache; load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
if [[ $singles == yes ]]; then
    echo "one at a time, last run (wall s): ${each[*]}"
fi
report() {
    local label=$1
    shift
    local peak
    peak=$(awk -v k="$(column_median 3 "$@")" 'BEGIN { print k / 1024 }')
    printf '%-25s wall %7.3f s   cpu %7.3f s   peak %7.1f MB\n' "$label" \
        "$(column_median 1 "$@")" "$(column_median 2 "$@")" "$peak"
}
report "full scan" "${full[@]}"
report "du -sx" "${du[@]}"
if [[ -n $baseline ]]; then
    report "baseline full scan" "${base[@]}"
    awk -v bw="$(column_median 1 "${base[@]}")" -v dw="$(column_median 1 "${du[@]}")" \
        'BEGIN { printf "ratio: baseline/du wall %.2f\n", bw / dw }'
fi
if [[ $singles == yes ]]; then
    report "one at a time (19 scans)" "${single[@]}"
    awk -v fw="$(column_median 1 "${full[@]}")" -v sw="$(column_median 1 "${single[@]}")" \
        -v fc="$(column_median 2 "${full[@]}")" -v sc="$(column_median 2 "${single[@]}")" \
        'BEGIN { printf "ratios: full/one-at-a-time wall %.2f, cpu %.2f\n", fw / sw, fc / sc }'
fi
awk -v fw="$(column_median 1 "${full[@]}")" -v dw="$(column_median 1 "${du[@]}")" \
    -v fp="$(column_median 3 "${full[@]}")" 'BEGIN {
    printf "ratio: full/du wall %.2f (aim: at most 0.25)\n", fw / dw
    printf "peak memory of the full scan: %.1f MB (aim: under 100 MB)\n", fp / 1024
    if (fw / dw > 0.25) print "the full scan is slower than the aim"
    if (fp / 1024 >= 100) print "the full scan uses more memory than the aim"
}'
