#!/usr/bin/env bash
# Configures, builds and runs the whole test suite on Linux.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

ensure_packages "${LINUX_BUILD_PACKAGES[@]}" "${LINUX_TEST_PACKAGES[@]}"
build="$root/build/linux"
mkdir -p "$build"
logged "$build/configure.log" cmake -S "$root" -B "$build" -DQELERROR_BUILD_TESTS=ON
logged "$build/build.log" cmake --build "$build" -j "$(jobs)"
expect_clean_build "$build/configure.log" "$build/build.log"
cd "$build"
ctest --output-on-failure -j "$(jobs)"
