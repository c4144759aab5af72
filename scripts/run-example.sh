#!/usr/bin/env bash
# Builds the library, the example host and qelerr, runs the host on the bundled
# catalogue, and shows qelerr checking the catalogue and looking a code up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"

ensure_packages "${LINUX_BUILD_PACKAGES[@]}"
build="$root/build/example"
cmake -S "$root" -B "$build" -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=ON >/dev/null
cmake --build "$build" --target qelerror_example_host qelerr -j "$(jobs)" >/dev/null

echo "== The example host =="
# The library's own records go to standard error; the example's output to standard output.
"$build/examples/host/qelerror_example_host" 2>"$build/example.log"
echo "(the library's log records are in $build/example.log)"
echo
echo "== qelerr check examples/catalogue =="
"$build/tools/qelerr/qelerr" check "$root/examples/catalogue"
echo
echo "== qelerr lookup --dir examples/catalogue net 0x1004 =="
"$build/tools/qelerr/qelerr" lookup --dir "$root/examples/catalogue" net 0x1004
