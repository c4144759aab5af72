#!/usr/bin/env bash
# Every test: installs what is missing, then builds and tests each target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== Linux x86_64 =="
"$root/scripts/test-linux.sh"
