#!/usr/bin/env bash
# Times `tarvik-probe measure` against `du -sxB1` on a generated tree of about 200,000 files
# with hard links and symbolic links (or on a folder given with --existing). All must report the
# same allocated bytes. Side by side in every round, in rotated order: the probe, du, a baseline
# probe when given (say the build before a change) and `gdu -n -p -x` when installed. Prints the
# wall time and peak memory of every run, the load average, the medians and the ratios to du
# (the aim: the probe at most 0.25x du). With --cold every run starts from empty caches.
#
# usage: bench/measure-vs-du.sh [--tree DIR] [--existing DIR] [--files N] [--runs N]
#                               [--probe PATH] [--baseline PATH] [--cold]
#   --tree      where the tree is made (kept and reused; default $TMPDIR/tarvik-bench-tree)
#   --existing  measure this folder as it is (say /usr) instead of a generated tree
#   --probe     a tarvik-probe to time; by default build/release's, built when missing
#   --baseline  another tarvik-probe timed alongside
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
tree=${TMPDIR:-/tmp}/tarvik-bench-tree
existing=""
files=200000
runs=5
probe=""
baseline=""
cold=no

while [[ $# -gt 0 ]]; do
    case $1 in
    --tree) tree=$2; shift 2 ;;
    --existing) existing=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --cold) cold=yes; shift ;;
    *) echo "usage: $0 [--tree DIR] [--existing DIR] [--files N] [--runs N] [--probe PATH]" \
            "[--baseline PATH] [--cold]" >&2; exit 2 ;;
    esac
done

use_release_probe

if [[ -n $existing ]]; then
    tree=$existing
else
    python3 "$here/make-tree.py" "$tree" --files "$files"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-bench-measure.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

tools=(probe du)
[[ -n $baseline ]] && tools+=(baseline)
command -v gdu >/dev/null && tools+=(gdu)

# The command of one tool.
command_of() {
    case $1 in
    probe) echo "$probe measure $tree" ;;
    baseline) echo "$baseline measure $tree" ;;
    du) echo "du -sxB1 $tree" ;;
    gdu) echo "gdu -n -p -x $tree" ;;
    esac
}

# Runs one tool under /usr/bin/time; prints "milliseconds peak-KB" and checks its bytes.
timed() {
    local tool=$1
    [[ $cold == yes ]] && drop_caches
    # shellcheck disable=SC2046
    /usr/bin/time -f '%e %M' -o "$scratch/time" $(command_of "$tool") >"$scratch/out"
    local bytes
    case $tool in
    probe | baseline) bytes=$(sed -n 's/.*"allocated":\([0-9]*\).*/\1/p' "$scratch/out") ;;
    du) bytes=$(awk '{ print $1 }' "$scratch/out") ;;
    *) bytes="" ;;
    esac
    if [[ -n $bytes ]]; then
        if [[ -n ${expected:-} && $bytes != "$expected" ]]; then
            echo "MISMATCH: $tool reports $bytes allocated bytes, the first run $expected" >&2
            cat "$scratch/out" >&2
            exit 1
        fi
        expected=$bytes
    fi
    awk '{ printf "%d %d\n", $1 * 1000, $2 }' "$scratch/time"
}

# Warm the caches so that all read the same in-memory metadata.
for tool in "${tools[@]}"; do
    timed "$tool" >/dev/null
done

declare -A times peaks
for ((run = 1; run <= runs; run++)); do
    line="run $run:"
    count=${#tools[@]}
    for ((index = 0; index < count; index++)); do
        tool=${tools[$(((index + run) % count))]}
        read -r ms kb <<<"$(timed "$tool")"
        times[$tool]+="$ms "
        peaks[$tool]+="$kb "
        line+=$(printf '  %s %5d ms %6.1f MB' "$tool" "$ms" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')")
    done
    echo "$line"
done

echo "tree: $tree, $expected bytes, $([[ $cold == yes ]] && echo cold || echo warm) cache; load average: $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$(nproc) cores"
# shellcheck disable=SC2086
du_median=$(median ${times[du]})
for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    awk -v t="$tool" -v m="$(median ${times[$tool]})" -v p="$(median ${peaks[$tool]})" \
        -v d="$du_median" 'BEGIN {
        printf "median %-8s %6d ms  peak %6.1f MB  ratio to du %.2f\n", t, m, p / 1024, m / d
    }'
done
# shellcheck disable=SC2086
awk -v p="$(median ${times[probe]})" -v d="$du_median" 'BEGIN {
    if (p / d > 0.25) print "tarvik-probe is slower than the aim (0.25x du)"
}'
