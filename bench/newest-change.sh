#!/usr/bin/env bash
# Times the two newest-change walks (the temporary-folder one, capped at 200,000 entries, and the
# project one) on one thread and on several, on a generated tree just under the cap (about
# 196,000 entries), warm cache, and prints the medians, the ratios and the load.
#
# usage: bench/newest-change.sh [--tree DIR] [--files N] [--rounds N]
#   --tree  where the tree is made (kept and reused; default $TMPDIR/tarvik-bench-newest)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
tree=${TMPDIR:-/tmp}/tarvik-bench-newest
files=188000
rounds=7

while [[ $# -gt 0 ]]; do
    case $1 in
    --tree) tree=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: $0 [--tree DIR] [--files N] [--rounds N]" >&2; exit 2 ;;
    esac
done

build=$repo/build/release
cmake --preset release -S "$repo" -B "$build" >/dev/null
cmake --build "$build" --target newest-change-bench -j3 >/dev/null

python3 "$here/make-tree.py" "$tree" --files "$files"
entries=$(find "$tree" | wc -l)
echo "tree: $tree, $entries entries; load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
"$build/bench/newest-change-bench" "$tree" "$rounds"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
