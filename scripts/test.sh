#!/usr/bin/env bash
# Every test: installs what is missing, then builds and tests each target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== Linux x86_64 =="
"$root/scripts/test-linux.sh"
echo
echo "== Linux x86_64 under the sanitizers, and the fuzz harnesses =="
"$root/scripts/test-sanitizers.sh"
echo
echo "== Windows i686 (mingw-w64, under Wine) =="
"$root/scripts/test-windows.sh"
