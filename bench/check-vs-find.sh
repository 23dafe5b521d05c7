#!/usr/bin/env bash
# Times the removal checks of one folder of about 200,000 entries against `find`, warm cache.
# `tarvik-probe check DIR` records the folder as a scan would, then runs the checks that run
# right before a move (allowed place, identity, the folder's whole fingerprint, its parent, git
# lock) once and reports how long that run took; `find DIR -printf '%P %s %T@ %i\n'` reads the
# same facts of every entry. Prints every run, the medians and the ratio (aim: about 1).
#
# usage: bench/check-vs-find.sh [--dir DIR] [--files N] [--runs N] [--probe PATH]
#   --dir    where the tree is made (kept and reused; default $TMPDIR/tarvik-bench-check, which
#            lies in a temporary folder, a place where removal is allowed)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
dir=${TMPDIR:-/tmp}/tarvik-bench-check
files=196000
runs=5
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--dir DIR] [--files N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

use_release_probe

python3 "$here/make-tree.py" "$dir" --files "$files" >/dev/null
dir=$(realpath "$dir")
entries=$(find "$dir" -mindepth 1 | wc -l)

find_run() { find "$dir" -printf '%P %s %T@ %i\n' >/dev/null; }
check_run() { "$probe" check "$dir"; }

# Warm the caches so that every run reads the same in-memory metadata.
find_run
check_run >/dev/null

check_times=()
find_times=()
for ((run = 1; run <= runs; run++)); do
    report=$(check_run)
    problem=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["problem"])' "$report")
    if [[ $problem != None ]]; then
        echo "the checks refused the folder: $problem" >&2
        exit 1
    fi
    check_times+=("$(python3 -c 'import json, sys; print(round(json.loads(sys.argv[1])["checkSeconds"] * 1000))' "$report")")

    start=$(date +%s%N)
    find_run
    find_times+=("$(milliseconds_since "$start")")
    printf 'run %d: checks %5d ms   find %5d ms\n' "$run" "${check_times[-1]}" "${find_times[-1]}"
done

check_median=$(median "${check_times[@]}")
find_median=$(median "${find_times[@]}")
awk -v c="$check_median" -v f="$find_median" -v n="$entries" 'BEGIN {
    printf "%d entries; median: checks %s ms, find %s ms; ratio %.2f (aim: about 1)\n", n, c, f, c / f
}'
