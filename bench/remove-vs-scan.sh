#!/usr/bin/env bash
# Times `tarvik-probe remove` of a project's node_modules (the scan, then the checks and the move
# to the Trash) against `tarvik-probe scan` of the same home, warm cache. The tree is 1,000
# packages of 100 small files each (100,000 files) unless --files says otherwise. Prints every
# run's wall time, the medians and the ratio remove / scan.
#
# The removal's own work is its checks and one rename: it should cost about what the scan does
# (the ratio near 1), never a second walk of everything it moves (about 2).
#
# usage: bench/remove-vs-scan.sh [--home DIR] [--files N] [--runs N] [--probe PATH]
#   --home   where the project is made (kept and reused; default $TMPDIR/tarvik-bench-remove)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
home=${TMPDIR:-/tmp}/tarvik-bench-remove
files=100000
runs=5
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --home) home=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--home DIR] [--files N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

use_release_probe

project=$home/code/app
tree=$project/node_modules
trash=$home/.local/share/Trash
# A tree left in the Trash by an interrupted run goes back first.
if [[ ! -d $tree && -d $trash/files/node_modules ]]; then
    mv "$trash/files/node_modules" "$tree"
fi
rm -rf "$trash"
if [[ ! -d $tree ]]; then
    mkdir -p "$tree"
    echo '{}' > "$project/package.json"
    python3 - "$tree" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for index in range(count):
    package = os.path.join(root, "pkg%04d" % (index // 100))
    if index % 100 == 0:
        os.makedirs(os.path.join(package, "lib"), exist_ok=True)
        name = os.path.join(package, "package.json")
    else:
        name = os.path.join(package, "lib", "m%05d.js" % index)
    with open(name, "w") as out:
        out.write("module.exports = %d;\n" % index)
PY
fi
find "$tree" > /dev/null # warm the cache

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Runs a command; prints its wall time in seconds.
timed() {
    local start
    start=$(date +%s%N)
    "$@" > "$out" 2>&1 || { cat "$out" >&2; return 1; }
    awk -v ms="$(milliseconds_since "$start")" 'BEGIN { printf "%.3f\n", ms / 1000 }'
}

scan_runs=()
remove_runs=()
for ((run = 0; run < runs; run++)); do
    scan_runs+=("$(timed "$probe" scan --home "$home" --category projects)")
    remove_runs+=("$(timed "$probe" remove --home "$home" --category projects "$tree")")
    grep -q '"outcome":"movedToTrash"' "$out" || { cat "$out" >&2; exit 1; }
    mv "$trash/files/node_modules" "$tree"
    rm -rf "$trash"
done

scan_median=$(median "${scan_runs[@]}")
remove_median=$(median "${remove_runs[@]}")
echo "== node_modules of $files files"
printf '%-24s median %6.3f s   (runs: %s)\n' "tarvik-probe scan" "$scan_median" "${scan_runs[*]}"
printf '%-24s median %6.3f s   (runs: %s)\n' "tarvik-probe remove" "$remove_median" \
    "${remove_runs[*]}"
awk -v s="$scan_median" -v r="$remove_median" 'BEGIN { printf "ratio remove / scan: %.2fx\n", r / s }'
