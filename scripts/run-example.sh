#!/usr/bin/env bash
# Builds the library and the example host, and runs it on the bundled catalogue.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

ensure_packages "${LINUX_BUILD_PACKAGES[@]}"
build="$root/build/example"
cmake -S "$root" -B "$build" -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target qelerror_example_host -j "$(jobs)" >/dev/null
# The library's own records go to standard error; the example's output to standard output.
"$build/examples/host/qelerror_example_host" 2>"$build/example.log"
echo
echo "(the library's log records are in $build/example.log)"
