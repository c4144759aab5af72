#!/usr/bin/env bash
# Builds the libFuzzer harnesses and runs every one for SECONDS (default 10; give 600
# or more for a long run), all at once. New inputs go to build/fuzz/corpus; a crash
# fails the run and leaves its input in build/fuzz/artifacts, to become a regression
# test. Prints each harness's executions and coverage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
seconds=${1:-10}

# locales-all: the XML harnesses run each input under every kind of C locale installed.
ensure_packages "${LINUX_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev dpkg-dev locales-all
build="$root/build/fuzz"
# TinyXML from Debian's source, with the fuzzer's coverage and the sanitizers.
tinyxml=$("$root/scripts/fetch-tinyxml-source.sh" "$root/build/tinyxml-source")
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQELERROR_FUZZ=ON -DQELERROR_BUILD_TESTS=OFF \
    -DQELERROR_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELERROR_TINYXML_SOURCE_DIR="$tinyxml" >/dev/null
cmake --build "$build" -j "$(jobs)" >/dev/null
mkdir -p "$build/artifacts"
harnesses=(description_file component_xml error_stack text_conversion time_text catalogue_image document_printer
           document_reader record_format)
pids=()
for harness in "${harnesses[@]}"; do
    corpus="$build/corpus/$harness"
    mkdir -p "$corpus"
    # Inputs up to 64 KiB reach the nesting and attribute limits many times over.
    options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -max_len=65536
             -artifact_prefix="$build/artifacts/$harness-")
    case $harness in description_file|component_xml|document_printer|document_reader) options+=(-dict="$root/fuzz/xml.dict") ;; esac
    "$build/fuzz/fuzz_$harness" "${options[@]}" "$corpus" "$root/fuzz/corpus/$harness" >"$build/$harness.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!harnesses[@]}"; do
    harness=${harnesses[$i]}
    log="$build/$harness.log"
    if ! wait "${pids[$i]}"; then
        tail -n 40 "$log"
        echo "fuzz_$harness: FAILED (input in $build/artifacts)"
        failed=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "fuzz_$harness: $runs executions in ${seconds}s, $coverage, no failure"
done
exit "$failed"
