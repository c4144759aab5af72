#!/usr/bin/env bash
# Every test: installs what is missing, then builds and tests each target, and ends
# with the time each part took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parts=()
# part TITLE SCRIPT: runs one part and notes its time.
part() {
    local title=$1 script=$2 started=$SECONDS
    echo "== $title =="
    "$root/scripts/$script"
    parts+=("$(printf '%5d s  %s' $((SECONDS - started)) "$title")")
    echo
}
part "Linux x86_64" test-linux.sh
part "Linux x86_64 under the sanitizers, and the fuzz harnesses" test-sanitizers.sh
part "Windows i686 (mingw-w64, under Wine)" test-windows.sh
echo "== Time of each part =="
printf '%s\n' "${parts[@]}"
printf '%5d s  in all\n' "$SECONDS"
