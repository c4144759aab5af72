#!/usr/bin/env bash
# Cross-builds qelerror.dll and the test suite for 32-bit Windows with mingw-w64 and
# runs the suite under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture i386
    apt_get update -qq
fi
ensure_packages "${LINUX_BUILD_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}" \
    wine wine32:i386 g++-mingw-w64-i686 binutils-mingw-w64-i686 dpkg-dev llvm clang lld

out="$root/build/windows"
"$root/scripts/build-tinyxml-windows.sh" "$out/tinyxml"
mkdir -p "$out/build"
logged "$out/build/configure.log" cmake -S "$root" -B "$out/build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DQELERROR_TINYXML_ROOT="$out/tinyxml" \
    -DQELERROR_GTEST_SOURCE_DIR=/usr/src/googletest \
    -DQELERROR_BUILD_TESTS=ON
logged "$out/build/build.log" cmake --build "$out/build" -j "$(jobs)"
expect_clean_build "$out/build/configure.log" "$out/build/build.log"

# A Wine prefix of the build's own, quiet and headless. The server runs for the whole
# run: without it Wine's helpers hold each test's output pipe for seconds.
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
mkdir -p "$WINEPREFIX"
# A server left running for this prefix (an earlier run that was stopped) makes
# `wineserver -p` exit with 2: that one is ended first, and this run's started.
if ! wineserver -p 2>/dev/null; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -p
fi
trap 'wineserver -k || true' EXIT
wine wineboot >/dev/null 2>&1 || true
cd "$out/build"
# Wine 8 itself now and then dies of a signal (ctest's "SegFault") or hangs as a test
# process exits under a parallel load, once the test's own work is done and has
# passed: seen on tests that never load the library and on a host that has already
# unloaded it. Only such failures are run once more, one at a time, and named; any
# other failure, or one that happens again, fails the run. A hang ends at the timeout
# (the longest test takes about 10 s).
if ctest --output-on-failure -j "$(jobs)" --timeout 240 | tee "$out/build/ctest.log"; then
    exit 0
fi
failed=$(sed -n '/^The following tests FAILED:/,$p' "$out/build/ctest.log" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
[ -n "$failed" ] || exit 1
if echo "$failed" | grep -vqE '\((SEGFAULT|Timeout)\)$'; then
    exit 1
fi
echo "== Run once more, alone, after Wine died or hung at a test's exit:"
echo "$failed"
ctest --rerun-failed --output-on-failure -j 1 --timeout 240
