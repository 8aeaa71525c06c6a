#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz/ (the fuzz preset) and runs every
# target for the given number of seconds (default 60), as many at a time as there are cores,
# each starting from its seeds in fuzz/corpus/<target>/. Inputs that find new paths are kept in
# <build>/corpus/<target>/; an input that crashes a target is written to
# <build>/findings/<target>/ and makes the script fail. FUZZ_TARGETS="a b" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz  # the fuzz preset's folder
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=${FUZZ_TARGETS:-$(cat "$build/fuzz/targets.txt")}
root=$PWD
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_one() {
    local t=$1
    mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
    "$root/$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$root/$build/findings/$t/" \
        "$root/$build/corpus/$t" "$root/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
}
export -f run_one
export build seconds root

rm -rf "$build/findings"
status=0
printf '%s\n' $targets | xargs -P "$(nproc)" -I{} bash -c 'run_one {}' || status=1

printf '%-20s %12s %8s\n' target executions crashes
for t in $targets; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
    crashes=$(find "$build/findings/$t" -type f | wc -l)
    printf '%-20s %12s %8s\n' "$t" "${runs:-?}" "$crashes"
    if [ "$crashes" -gt 0 ] || [ -z "$runs" ]; then
        status=1
        echo "--- $build/logs/$t.log" >&2
        grep -E 'ERROR|expectation failed|runtime error|SUMMARY|Test unit written' "$build/logs/$t.log" >&2 || tail -20 "$build/logs/$t.log" >&2
    fi
done
exit $status
