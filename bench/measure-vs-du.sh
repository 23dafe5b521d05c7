#!/usr/bin/env bash
# Times `tarvik-probe measure` against `du -sxB1` on a generated tree of about 200,000 files
# with hard links and symbolic links. Both must report the same allocated bytes; prints the wall
# time of every run, the medians and their ratio (the aim: the probe within 1.2x of du).
#
# usage: bench/measure-vs-du.sh [--tree DIR] [--files N] [--runs N] [--probe PATH]
#   --tree   where the tree is made (kept and reused; default $TMPDIR/tarvik-bench-tree)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
tree=${TMPDIR:-/tmp}/tarvik-bench-tree
files=200000
runs=5
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --tree) tree=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--tree DIR] [--files N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

use_release_probe

python3 "$here/make-tree.py" "$tree" --files "$files"

# Warm the caches so that both read the same in-memory metadata.
du -sxB1 "$tree" >/dev/null
"$probe" measure "$tree" >/dev/null

probe_times=()
du_times=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s%N)
    probe_out=$("$probe" measure "$tree")
    probe_times+=("$(milliseconds_since "$start")")

    start=$(date +%s%N)
    du_out=$(du -sxB1 "$tree")
    du_times+=("$(milliseconds_since "$start")")

    allocated=$(sed -n 's/.*"allocated":\([0-9]*\).*/\1/p' <<<"$probe_out")
    du_bytes=${du_out%%[[:space:]]*}
    if [[ $allocated != "$du_bytes" ]]; then
        echo "MISMATCH: tarvik-probe allocated $allocated bytes, du $du_bytes bytes" >&2
        echo "  probe: $probe_out" >&2
        exit 1
    fi
    printf 'run %d: tarvik-probe %5d ms   du %5d ms   (%s bytes)\n' \
        "$run" "${probe_times[-1]}" "${du_times[-1]}" "$allocated"
done

probe_median=$(median "${probe_times[@]}")
du_median=$(median "${du_times[@]}")
echo "probe: $probe_out"
awk -v p="$probe_median" -v d="$du_median" 'BEGIN {
    ratio = (d > 0) ? p / d : 0
    printf "median: tarvik-probe %s ms, du %s ms, ratio %.2f (aim: at most 1.20)\n", p, d, ratio
    if (ratio > 1.2) print "tarvik-probe is slower than the aim"
}'
