#!/usr/bin/env bash
# The storage analysis (`tarvik-probe storage`) on a generated home of about 1,000,000 entries
# with hard links across and within its top-level folders (bench/make-storage-home.py), warm
# cache.
#
# Correctness: the report's measured total must equal the allocated bytes of every distinct
# file (device and inode) under the home folder and the applications folder, as find counts them:
#   find ROOTS -xdev -type f -printf '%D %i %b\n' | sort -u | awk '{s+=$3} END {print s*512}'
# Speed: its wall time against `du -sxB1` of the same walk roots (the applications folder, each
# entry of the home folder but Library, each entry of Library) run six at a time with xargs -P6.
# Prints the machine's load, every run, the medians, their ratio (the aim: at most 0.50; each
# walk of the analysis runs on several threads) and the analysis's peak resident memory
# (maximum resident set size from /usr/bin/time).
#
# usage: bench/storage-vs-du.sh [--root DIR] [--entries N] [--top N] [--runs N] [--probe PATH]
#   --root   where the tree is made (kept and reused; default $TMPDIR/tarvik-bench-storage)
#   --top    top-level folders of the home (default 40, each its own walk); with 2, most of the
#            disk is in two folders and du -P6 walks them on two threads
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
root=${TMPDIR:-/tmp}/tarvik-bench-storage
entries=1000000
runs=5
top=40
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--root DIR] [--entries N] [--top N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

if [[ ! -x /usr/bin/time ]]; then
    echo "$0: needs GNU time (/usr/bin/time, Debian package \"time\"; scripts/install-deps)" >&2
    exit 1
fi
use_release_probe

python3 "$here/make-storage-home.py" "$root" --entries "$entries" --top "$top"
home=$root/home
apps=$root/Applications
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-bench-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

storage=("$probe" storage --home "$home" --full-disk-access yes --path "applications=$apps")

# The walk roots of the analysis, NUL-separated, for du.
{
    printf '%s\0' "$apps"
    find "$home" -mindepth 1 -maxdepth 1 ! -name Library -print0
    find "$home/Library" -mindepth 1 -maxdepth 1 -print0
} >"$scratch/roots"
du_parallel() { xargs -0 -P6 -n1 du -sxB1 <"$scratch/roots" >/dev/null; }

# Warm the caches.
du_parallel
"${storage[@]}" >"$scratch/report"

expected=$(find "$home" "$apps" -xdev -type f -printf '%D %i %b\n' | sort -u |
           awk '{s+=$3} END {printf "%.0f\n", s*512}')
measured=$(sed -n 's/.*"measured":\([0-9]*\).*/\1/p' "$scratch/report")
if [[ $measured != "$expected" ]]; then
    echo "MISMATCH: the analysis measured $measured bytes, find counts $expected bytes" >&2
    exit 1
fi
echo "correct: the analysis measured $measured bytes, as find counts"

echo "load before the runs: $(uptime)"
probe_times=()
du_times=()
peaks=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$scratch/time" "${storage[@]}" >/dev/null
    probe_times+=("$(milliseconds_since "$start")")
    peaks+=("$(cat "$scratch/time")")

    start=$(date +%s%N)
    du_parallel
    du_times+=("$(milliseconds_since "$start")")
    printf 'run %d: analysis %5d ms (peak %6d KB)   du -P6 %5d ms\n' \
        "$run" "${probe_times[-1]}" "${peaks[-1]}" "${du_times[-1]}"
done

probe_median=$(median "${probe_times[@]}")
du_median=$(median "${du_times[@]}")
peak_median=$(median "${peaks[@]}")
awk -v p="$probe_median" -v d="$du_median" -v m="$peak_median" 'BEGIN {
    ratio = (d > 0) ? p / d : 0
    printf "median: analysis %s ms, du -P6 %s ms, ratio %.2f (aim: at most 0.50); peak %d KB\n",
        p, d, ratio, m
    if (ratio > 0.5) print "the analysis is slower than the aim"
}'
echo "load after the runs: $(uptime)"
