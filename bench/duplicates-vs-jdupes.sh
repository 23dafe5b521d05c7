#!/usr/bin/env bash
# Duplicate files: `tarvik-probe scan --category duplicates` against `jdupes -r` and `rmlint` on
# a generated set of files of at least 1,000,000 bytes (copies, hard links, files of the same
# length and files with the same start). All three must report the same groups, counting hard
# links once; prints the wall time of every run, the medians and the ratio to jdupes (the aim:
# ahead of jdupes). Warm cache by default; --cold drops the page cache before every run (root).
#
# usage: bench/duplicates-vs-jdupes.sh [--set DIR] [--groups N] [--runs N] [--probe PATH] [--cold]
#   --set    where the set is made (kept and reused; default $TMPDIR/tarvik-bench-duplicates)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
set_dir=${TMPDIR:-/tmp}/tarvik-bench-duplicates
groups=60
runs=5
probe=""
cold=0

while [[ $# -gt 0 ]]; do
    case $1 in
    --set) set_dir=$2; shift 2 ;;
    --groups) groups=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    *) echo "usage: $0 [--set DIR] [--groups N] [--runs N] [--probe PATH] [--cold]" >&2; exit 2 ;;
    esac
done

for tool in jdupes rmlint python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/install-deps" >&2
        exit 1
    fi
done

use_release_probe

data=$set_dir/data
if [[ ! -f $set_dir/made-$groups ]]; then
    rm -rf "$set_dir"
    python3 "$here/make-duplicate-set.py" "$data" --groups "$groups"
    touch "$set_dir/made-$groups"
fi
echo "set: $(find "$data" -type f | wc -l) files, $(du -sh "$data" | cut -f1) in $data"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

settle() {
    if [[ $cold -eq 1 ]]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
}

# Warm the caches, so that every tool reads the same in-memory files.
find "$data" -type f -exec cat {} + >/dev/null

# Groups as sorted lists of "device:inode" (hard links once), groups of one file dropped.
normalise() {
    python3 - "$1" "$2" <<'PY'
import json, os, sys
kind, path = sys.argv[1], sys.argv[2]
groups = []
if kind == "probe":
    for line in open(path):
        record = json.loads(line)
        if record["category"] != "duplicates":
            continue
        byGroup = {}
        for item in record["items"]:
            byGroup.setdefault(item["duplicateGroup"], []).append(item["id"])
        groups = list(byGroup.values())
else:
    current = []
    for line in open(path):
        line = line.rstrip("\n")
        if line:
            current.append(line)
        elif current:
            groups.append(current)
            current = []
    if current:
        groups.append(current)
result = []
for group in groups:
    files = sorted({f"{os.lstat(p).st_dev}:{os.lstat(p).st_ino}" for p in group})
    if len(files) >= 2:
        result.append(" ".join(files))
print("\n".join(sorted(result)))
PY
}

probe_times=()
jdupes_times=()
rmlint_times=()
for ((run = 1; run <= runs; run++)); do
    settle
    start=$(date +%s%N)
    "$probe" scan --home "$set_dir" --root "$data" --category duplicates >"$work/probe.json"
    probe_times+=("$(milliseconds_since "$start")")

    settle
    start=$(date +%s%N)
    jdupes -r -q "$data" >"$work/jdupes.txt"
    jdupes_times+=("$(milliseconds_since "$start")")

    settle
    start=$(date +%s%N)
    rmlint -T df -o fdupes:"$work/rmlint.txt" "$data" >/dev/null 2>&1
    rmlint_times+=("$(milliseconds_since "$start")")

    normalise probe "$work/probe.json" >"$work/probe.groups"
    normalise lines "$work/jdupes.txt" >"$work/jdupes.groups"
    normalise lines "$work/rmlint.txt" >"$work/rmlint.groups"
    for other in jdupes rmlint; do
        if ! cmp -s "$work/probe.groups" "$work/$other.groups"; then
            echo "MISMATCH between tarvik-probe and $other:" >&2
            diff "$work/probe.groups" "$work/$other.groups" >&2 || true
            exit 1
        fi
    done
    echo "run $run: tarvik-probe ${probe_times[-1]} ms, jdupes ${jdupes_times[-1]} ms," \
        "rmlint ${rmlint_times[-1]} ms ($(wc -l <"$work/probe.groups") groups, all agree)"
done

# The lower of the middle two for an even count (lib.sh's median takes their mean).
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
probe_median=$(median "${probe_times[@]}")
jdupes_median=$(median "${jdupes_times[@]}")
rmlint_median=$(median "${rmlint_times[@]}")
echo "median ($([[ $cold -eq 1 ]] && echo cold || echo warm) cache): tarvik-probe $probe_median ms," \
    "jdupes $jdupes_median ms, rmlint $rmlint_median ms"
awk -v p="$probe_median" -v j="$jdupes_median" -v r="$rmlint_median" \
    'BEGIN {printf "ratio tarvik-probe/jdupes %.2f, tarvik-probe/rmlint %.2f (aim: below 1 against jdupes)\n", p / j, p / r}'
