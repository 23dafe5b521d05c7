#!/usr/bin/env bash
# Times `tarvik-probe move` of one found item to a tmpfs against `cp -a` (and `rsync -a` when it
# is installed) of the same tree, warm cache, for two trees: 4 files of 500 MB, and 100,000 files
# of 4 KB in 100 folders. The move runs with the comparison of contents and without it. Prints
# every run's wall time and peak RSS, the medians and the ratios to cp -a. The move's time
# includes its scan of the home (--category projects); the scan alone is timed too.
#
# The target: the move, contents compared, within 1.5x of cp -a for the large files.
#
# usage: bench/move-vs-cp.sh [--home DIR] [--to DIR] [--large-mb N] [--small N] [--runs N]
#                            [--probe PATH]
#   --home  where the trees are made (kept and reused; default $TMPDIR/tarvik-bench-move)
#   --to    the other disk to copy to (default /dev/shm); needs room for one copy of a tree
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
home=${TMPDIR:-/tmp}/tarvik-bench-move
to=/dev/shm
large_mb=500
small=100000
runs=3
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --home) home=$2; shift 2 ;;
    --to) to=$2; shift 2 ;;
    --large-mb) large_mb=$2; shift 2 ;;
    --small) small=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--home DIR] [--to DIR] [--large-mb N] [--small N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

use_release_probe

# The trees are build folders of two projects, so the scan offers each as one item.
large=$home/code/large/node_modules
small_tree=$home/code/small/node_modules
if [[ ! -d $large ]]; then
    mkdir -p "$large"
    echo '{}' > "$home/code/large/package.json"
    for index in 1 2 3 4; do
        head -c $((large_mb * 1000000)) /dev/urandom > "$large/blob$index"
    done
fi
if [[ ! -d $small_tree ]]; then
    mkdir -p "$small_tree"
    echo '{}' > "$home/code/small/package.json"
    python3 - "$small_tree" "$small" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
block = os.urandom(4096)
for index in range(count):
    folder = os.path.join(root, "pkg%03d" % (index // 1000))
    if index % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d" % index), "wb") as out:
        out.write(block[index % 64:] + block[:index % 64])
PY
fi

need_kb=$(du -sk "$large" | cut -f1)
free_kb=$(df -k --output=avail "$to" | tail -1)
if (( free_kb < need_kb * 3 / 2 )); then
    echo "$to has ${free_kb} KB free; the large tree needs ${need_kb} KB: use --large-mb" >&2
    exit 1
fi

trash=$home/.local/share/Trash
target=$to/tarvik-bench-move.$$
trap 'rm -rf "$target" "$target.out" "$target.time"' EXIT

# Runs a command under /usr/bin/time; prints "SECONDS PEAK_KB".
timed() {
    /usr/bin/time -f '%e %M' -o "$target.time" "$@" > "$target.out" 2>&1 || {
        cat "$target.out" >&2
        return 1
    }
    cat "$target.time"
}

# Puts a moved tree back from the Trash so the next run finds it again.
restore() {
    local name=$1 tree=$2
    mv "$trash/files/$name" "$tree"
    rm -f "$trash/info/$name.trashinfo"
}

report() {
    local label=$1
    shift
    local times=() peaks=()
    for run in "$@"; do
        times+=("${run% *}")
        peaks+=("${run#* }")
    done
    printf '%-34s time %6.2f s  peak RSS %7d KB   (runs: %s)\n' "$label" \
        "$(median "${times[@]}")" "$(median "${peaks[@]}")" "${times[*]}"
}

bench_tree() {
    local title=$1 tree=$2
    local name
    name=$(basename "$tree")
    find "$tree" -type f -exec cat {} + > /dev/null # warm the cache
    local cp_runs=() rsync_runs=() move_runs=() bare_runs=() scan_runs=()
    for ((run = 0; run < runs; run++)); do
        rm -rf "$target"
        cp_runs+=("$(timed cp -a -T -- "$tree" "$target")")
        rm -rf "$target"
        if command -v rsync > /dev/null; then
            rsync_runs+=("$(timed rsync -a -- "$tree/" "$target/")")
            rm -rf "$target"
        fi
        scan_runs+=("$(timed "$probe" scan --home "$home" --category projects)")
        for compare in yes no; do
            mkdir -p "$target"
            local result
            result=$(timed "$probe" move --home "$home" --category projects "$tree" --to "$target" \
                --compare-contents "$compare")
            grep -q '"outcome":"moved"' "$target.out" || { cat "$target.out" >&2; exit 1; }
            if [[ $compare == yes ]]; then move_runs+=("$result"); else bare_runs+=("$result"); fi
            restore "$name" "$tree"
            rm -rf "$target"
        done
    done
    echo "== $title"
    report "cp -a" "${cp_runs[@]}"
    [[ ${#rsync_runs[@]} -gt 0 ]] && report "rsync -a" "${rsync_runs[@]}"
    [[ ${#rsync_runs[@]} -eq 0 ]] && echo "rsync -a                           (rsync is not installed)"
    report "tarvik-probe scan (alone)" "${scan_runs[@]}"
    report "tarvik-probe move, contents compared" "${move_runs[@]}"
    report "tarvik-probe move, no content check" "${bare_runs[@]}"
    local cp_median move_median bare_median
    cp_median=$(median "${cp_runs[@]% *}")
    move_median=$(median "${move_runs[@]% *}")
    bare_median=$(median "${bare_runs[@]% *}")
    awk -v c="$cp_median" -v m="$move_median" -v b="$bare_median" 'BEGIN {
        printf "ratio to cp -a: move %.2fx, move without content check %.2fx\n", m / c, b / c }'
}

bench_tree "4 x ${large_mb} MB" "$large"
bench_tree "$small x 4 KB" "$small_tree"
