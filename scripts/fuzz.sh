#!/usr/bin/env bash
# Builds the libFuzzer harnesses and runs each for SECONDS (default 10; give 3600 or
# more for a long run). New inputs go to build/fuzz/corpus; a crash stops the run and
# leaves its input in build/fuzz/artifacts, to become a regression test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
seconds=${1:-10}

ensure_packages "${LINUX_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQELERROR_FUZZ=ON -DQELERROR_BUILD_TESTS=OFF \
    -DQELERROR_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(jobs)" >/dev/null
mkdir -p "$build/artifacts"
for harness in description_file component_xml error_stack text_conversion time_text; do
    corpus="$build/corpus/$harness"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1
             -artifact_prefix="$build/artifacts/$harness-")
    case $harness in description_file|component_xml) options+=(-dict="$root/fuzz/xml.dict") ;; esac
    log="$build/$harness.log"
    if ! "$build/fuzz/fuzz_$harness" "${options[@]}" "$corpus" "$root/fuzz/corpus/$harness" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$harness: FAILED (input in $build/artifacts)"
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$harness: $runs executions in ${seconds}s, no failure"
done
