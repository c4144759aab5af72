#!/usr/bin/env bash
# Clang's lock analysis over the library and the tool, the Linux suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (with LeakSanitizer), the concurrency
# tests under ThreadSanitizer, and a short run of every fuzz harness. Any finding or
# report stops the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

ensure_packages "${LINUX_BUILD_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" clang libclang-rt-14-dev dpkg-dev
export CC=clang CXX=clang++
# TinyXML from Debian's source, built with the same sanitizers, so that they see inside it.
tinyxml=$("$root/scripts/fetch-tinyxml-source.sh" "$root/build/tinyxml-source")
common=(-DQELERROR_GTEST_SOURCE_DIR=/usr/src/googletest -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DQELERROR_TINYXML_SOURCE_DIR="$tinyxml")

echo "-- clang -Wthread-safety -Werror: every use of lock-guarded data holds its lock"
cmake -S "$root" -B "$root/build/locks" -DQELERROR_CHECK_LOCKS=ON -DQELERROR_BUILD_TESTS=OFF \
    -DQELERROR_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$root/build/locks" -j "$(jobs)" >/dev/null

echo "-- AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
cmake -S "$root" -B "$root/build/asan" "${common[@]}" -DQELERROR_SANITIZE=address,undefined >/dev/null
cmake --build "$root/build/asan" -j "$(jobs)" >/dev/null
(
    cd "$root/build/asan"
    # The install test builds examples with the plain compiler against the sanitized
    # library, and the export list of a sanitized build differs: both run unsanitized.
    # lifecycle_fork_logger and lifecycle_fork_start skip themselves here by name (tests/lifecycle/CMakeLists.txt).
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest -j "$(jobs)" -E "install_and_consume|exported_symbols" --output-on-failure
)

echo "-- ThreadSanitizer: the concurrency tests"
cmake -S "$root" -B "$root/build/tsan" "${common[@]}" -DQELERROR_SANITIZE=thread -DQELERROR_BUILD_EXAMPLES=OFF >/dev/null
# The allocation-failure test replaces operator new, which ThreadSanitizer's run time defines.
cmake --build "$root/build/tsan" -j "$(jobs)" --target stress_test tracking_test cpp_header_test time_text_cache_test image_test configuration_test \
    thread_exit_host exit_host fork_host fork_logger_host dlclose_host >/dev/null
(
    cd "$root/build/tsan"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest -j "$(jobs)" -R "^(Stress|Tracking|CppHeader|TimeTextCache|LargeFolder|LogHandler)\\.|^lifecycle_" --output-on-failure
)

echo "-- libFuzzer: every harness for a short while"
"$root/scripts/fuzz.sh" 10
