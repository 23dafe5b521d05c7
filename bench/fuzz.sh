#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz preset for SECONDS each (at most JOBS at once, under
# nice), from its seed corpus in fuzz/corpus/TARGET grown in a working corpus beside the build,
# and prints per target: executions (total and per second), coverage (libFuzzer's cov and ft),
# the corpus size and the findings (crash-, timeout-, oom- and leak- files).
#
# Limits per input: 1 second, 256 MB. A finding stops that target's run; its input is kept in
# build/fuzz/findings/TARGET: fix the parser, then copy it into tests/fuzz-regressions/TARGET.
#
# usage: bench/fuzz.sh SECONDS [TARGET...]
#   JOBS=N   targets run at once (default 3)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
seconds=${1:?usage: bench/fuzz.sh SECONDS [TARGET...]}
shift
jobs=${JOBS:-3}
build=$repo/build/fuzz

if [[ ! -f $build/build.ninja ]]; then
    cmake --preset fuzz -S "$repo" >/dev/null
fi
cmake --build "$build" -j3 >/dev/null

if (($# > 0)); then
    targets=("$@")
else
    mapfile -t targets < <(cd "$repo/fuzz/corpus" && ls)
fi

run_one() {
    local target=$1
    local program=$build/fuzz/fuzz_$target
    local corpus=$build/corpus/$target
    local findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    touch "$build/findings/$target.start"
    cp -n "$repo/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
    # The fuzzer's working files go into a folder of its own (the archive target unpacks there),
    # in memory where possible: disk waits on a busy machine would read as one-second hangs.
    local base=${TMPDIR:-/tmp}
    [[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
    local scratch
    scratch=$(mktemp -d "$base/tarvik-fuzz-$target-XXXXXX")
    TMPDIR=$scratch nice -n 19 "$program" "$corpus" \
        -max_total_time="$seconds" -timeout=1 -rss_limit_mb=256 -malloc_limit_mb=256 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$build/findings/$target.log" 2>&1 || true
    rm -rf "$scratch"
}

for target in "${targets[@]}"; do
    [[ -x $build/fuzz/fuzz_$target ]] || { echo "no fuzz target: $target" >&2; exit 2; }
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n || true
    done
    run_one "$target" &
done
wait

printf '%-16s %12s %9s %7s %8s %12s  %s\n' target executions exec/s cov ft corpus findings
for target in "${targets[@]}"; do
    log=$build/findings/$target.log
    last=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -1 || true)
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$last")
    execs=$(sed -nE 's/^stat::number_of_executed_units:[[:space:]]+([0-9]+)/\1/p' "$log")
    rate=$(sed -nE 's/^stat::average_exec_per_sec:[[:space:]]+([0-9]+)/\1/p' "$log")
    found=$(find "$build/findings/$target" -type f -newer "$build/findings/$target.start" \
        -regex '.*/\(crash\|timeout\|oom\|leak\)-.*' -printf '%f ' || true)
    if [[ -z $execs ]]; then
        # A finding ends the run before the final statistics: take the last status line.
        execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
        rate=$(sed -nE 's/.* exec\/s: ([0-9]+).*/\1/p' <<<"$last")
    fi
    printf '%-16s %12s %9s %7s %8s %12s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
        "${ft:-?}" "${corp:-?}" "${found:-none}"
done
