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
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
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
ctest --output-on-failure -j "$(jobs)"
