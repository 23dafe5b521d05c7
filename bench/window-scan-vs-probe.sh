#!/usr/bin/env bash
# The application's full scan in its own window against the engine alone: on the generated
# machine of about 500,000 entries (bench/make-engine-home.py), warm cache, side by side:
#
#   tarvik-probe scan: every scanner at once, results printed as JSON;
#   window-scan-driver: the real model and main window (offscreen), from pressing "Scan" until
#   the last category is shown, then every category screen opened once.
#
# Reports the medians over --runs runs, the ratio window/probe (aim: at most 1.2) and the
# application's peak resident memory after the scan and after opening every category (aim:
# under 400 MB).
#
# usage: bench/window-scan-vs-probe.sh [--root DIR] [--entries N] [--runs N]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
source "$here/lib.sh"
root=${TMPDIR:-/tmp}/tarvik-bench-engine
entries=500000
runs=3
probe=""

while [[ $# -gt 0 ]]; do
    case $1 in
    --root) root=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--root DIR] [--entries N] [--runs N]" >&2; exit 2 ;;
    esac
done

use_release_probe
driver=$repo/build/release/bench/window-scan-driver
if [[ ! -x $driver ]]; then
    cmake --build "$repo/build/release" --target window-scan-driver >/dev/null
fi

python3 "$here/make-engine-home.py" "$root" --entries "$entries"
home=$root/home
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-bench-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

missing=$root/no-such-tool
later=$(($(date +%s) + 120 * 86400))
places=(--path "applications=$root/Applications" --path "temporary-roots=$root/tmp"
        --path "other-disk-roots=$root/no-other-disks"
        --tool "docker=$missing" --tool "xcrun=$missing" --tool "xcode-select=$missing")
export XDG_DATA_HOME=$root/data TMPDIR=$root/user-tmp XDG_CONFIG_HOME=$scratch/config
probe_scan=("$probe" scan --home "$home" --now "$later" --full-disk-access yes "${places[@]}")
window_scan=(env HOME="$home" QT_QPA_PLATFORM=offscreen "$driver" --now "$later" "${places[@]}")

"${probe_scan[@]}" >/dev/null
"${window_scan[@]}" >/dev/null

probe_ms=()
window_ms=()
browse_ms=()
peak_scan=()
peak_browse=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s%N)
    "${probe_scan[@]}" >/dev/null
    probe_ms+=("$(milliseconds_since "$start")")
    rm -rf "$scratch/config"
    line=$("${window_scan[@]}" 2>/dev/null | tail -1)
    window_ms+=("$(sed -E 's/.*"scan_ms":([0-9]+).*/\1/' <<<"$line")")
    browse_ms+=("$(sed -E 's/.*"browse_ms":([0-9]+).*/\1/' <<<"$line")")
    peak_scan+=("$(sed -E 's/.*"peak_kb_after_scan":([0-9]+).*/\1/' <<<"$line")")
    peak_browse+=("$(sed -E 's/.*"peak_kb_after_browsing":([0-9]+).*/\1/' <<<"$line")")
    printf 'run %d: probe %s ms   window %s ms (then every category in %s ms)   peak %s / %s KB\n' \
        "$run" "${probe_ms[-1]}" "${window_ms[-1]}" "${browse_ms[-1]}" "${peak_scan[-1]}" \
        "${peak_browse[-1]}"
done

awk -v p="$(median "${probe_ms[@]}")" -v w="$(median "${window_ms[@]}")" \
    -v s="$(median "${peak_scan[@]}")" -v b="$(median "${peak_browse[@]}")" 'BEGIN {
    printf "median: probe scan %d ms, window scan %d ms: ratio %.2f (aim: at most 1.20)\n", p, w, w / p
    printf "peak memory: %.1f MB after the scan, %.1f MB after every category (aim: under 400 MB)\n", s / 1024, b / 1024
}'
