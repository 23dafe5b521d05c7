#!/usr/bin/env bash
# Times `tarvik-probe scan --category projects` (the walk of the scan folders and everything the
# project scanner builds from it) against `find` on a generated developer home of about 300,000
# entries, warm cache. Prints the wall time of every run, the medians and two ratios:
#
#   find (walk prunes): find with the prunes of the walk (tool folders of the home, .git, the
#       listed system folders, application and document packages, go/pkg, build folders), printing
#       the files of 1,000,000 bytes or more. This is the aim: the scan within 1.5x of it.
#   find (reads the same): the same, but entering the build folders, which the scan sizes one by
#       one after the walk: about the same entries the scan reads in all.
#
# Both runs must agree on the large files: the probe's largeFiles rows equal find's files above
# 199,999,999 bytes that aren't installers.
#
# usage: bench/walk-vs-find.sh [--home DIR] [--entries N] [--runs N] [--probe PATH]
#   --home   where the home is made (kept and reused; default $TMPDIR/tarvik-bench-home)
#   --probe  a tarvik-probe to time; by default build/release's, built when missing
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
home=${TMPDIR:-/tmp}/tarvik-bench-home
entries=300000
runs=5
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --home) home=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --probe) probe=$2; shift 2 ;;
    *) echo "usage: $0 [--home DIR] [--entries N] [--runs N] [--probe PATH]" >&2; exit 2 ;;
    esac
done

use_release_probe

python3 "$here/make-developer-home.py" "$home" --entries "$entries"

# The walk's prunes, as find expressions.
home_prunes=(-path "$home/.*" -o -path "$home/Library" -o -path "$home/Applications"
             -o -path "$home/go/pkg")
name_prunes=(-name .git -o -name .Trash -o -name .Spotlight-V100 -o -name .fseventsd)
for extension in app photoslibrary musiclibrary tvlibrary imovielibrary fcpbundle logicx band \
    framework bundle plugin kext xcarchive pvm vmwarevm utm sparsebundle photolibrary aplibrary \
    migratedphotolibrary; do
    name_prunes+=(-o -iname "*.$extension")
done
build_prunes=()
for name in node_modules .next .nuxt .svelte-kit .turbo .parcel-cache .angular .build build \
    .gradle target Pods .dart_tool .venv venv; do
    build_prunes+=(-o -name "$name")
done

find_walk() {
    find "$home" -xdev \( "${home_prunes[@]}" -o "${name_prunes[@]}" "${build_prunes[@]}" \) \
        -prune -o -type f -size +999999c -print
}
find_all() {
    find "$home" -xdev \( "${home_prunes[@]}" -o "${name_prunes[@]}" \) \
        -prune -o -type f -size +999999c -print
}
scan() { "$probe" scan --home "$home" --category projects; }

large_rows() {
    python3 -c 'import json, sys
for line in sys.stdin:
    record = json.loads(line)
    if record["category"] == "largeFiles":
        print(len(record["items"]))'
}

# Warm the caches so that every run reads the same in-memory metadata.
find_all >/dev/null
find_walk >/dev/null
scan >/dev/null

scan_times=()
walk_times=()
all_times=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s%N)
    scan_out=$(scan)
    scan_times+=("$(milliseconds_since "$start")")

    start=$(date +%s%N)
    walk_out=$(find_walk)
    walk_times+=("$(milliseconds_since "$start")")

    start=$(date +%s%N)
    find_all >/dev/null
    all_times+=("$(milliseconds_since "$start")")

    probe_large=$(large_rows <<<"$scan_out")
    find_large=$(while IFS= read -r path; do
        size=$(stat -c %s -- "$path")
        case ${path,,} in *.dmg | *.pkg | *.mpkg | *.xip) continue ;; esac
        ((size > 199999999)) && echo "$path"
    done <<<"$walk_out" | wc -l)
    if [[ $probe_large != "$find_large" ]]; then
        echo "MISMATCH: tarvik-probe found $probe_large large files, find $find_large" >&2
        exit 1
    fi
    printf 'run %d: tarvik-probe %5d ms   find (walk prunes) %5d ms   find (reads the same) %5d ms   (%s large files)\n' \
        "$run" "${scan_times[-1]}" "${walk_times[-1]}" "${all_times[-1]}" "$probe_large"
done

scan_median=$(median "${scan_times[@]}")
walk_median=$(median "${walk_times[@]}")
all_median=$(median "${all_times[@]}")
awk -v s="$scan_median" -v w="$walk_median" -v a="$all_median" 'BEGIN {
    printf "median: tarvik-probe %s ms, find (walk prunes) %s ms, find (reads the same) %s ms\n", s, w, a
    printf "ratio to find (walk prunes) %.2f (aim: at most 1.50); to find (reads the same) %.2f\n", s / w, s / a
    if (s / w > 1.5) print "tarvik-probe is slower than the aim"
}'
