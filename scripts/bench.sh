#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; prints Google Benchmark's table, then
# the targets as ratios from the same run. Results also go to build/bench/results.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

ensure_packages "${LINUX_BUILD_PACKAGES[@]}" libbenchmark-dev gettext locales-all python3
build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQELERROR_BUILD_BENCH=ON \
    -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$(jobs)" --target qelerror_bench qelerror_start_probe qelerror_record_probe qelerr >/dev/null
"$build/bench/qelerror_bench" --benchmark_out="$build/results.json" --benchmark_out_format=json \
    --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true "$@" | tee "$build/results.txt"
# The start in fresh processes, 1 k to 1 M items (SIZES, REPETITIONS to change), into
# start.json beside results.json, where ratios.py finds it.
python3 "$root/bench/start_bench.py" "$build/bench/qelerror_start_probe" "$build/tools/qelerr/qelerr" \
    "$build/start" "$build/start.json"
# Recordings through the shared library beside the simple map, into record_probe.json.
"$build/bench/qelerror_record_probe" | tee "$build/record_probe.json"
# BEFORE=path/to/results.json: a run of the tree before a change, for the targets that
# compare with it.
python3 "$root/bench/ratios.py" "$build/results.json" "$build/results.txt" ${BEFORE:+"$BEFORE"}
