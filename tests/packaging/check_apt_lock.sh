#!/usr/bin/env bash
# The scripts' apt_get (scripts/lib.sh) waits while another package manager holds a
# lock, passes apt its own lock timeout, and fails at once for any other failure.
# Run against a stand-in apt-get that says a lock is held for its first N calls.
# Usage: check_apt_lock.sh LIB_SH
set -euo pipefail
lib=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >> "$CALLS"
if [ "$(wc -l < "$CALLS")" -le "$LOCKED_CALLS" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
[ "$FAILURE" = none ] || { echo "E: $FAILURE" >&2; exit 100; }
EOF
printf '#!/bin/sh\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/apt-get" "$work/bin/sudo"

failed=0
# case: locked calls, other failure, timeout | expected status, calls, text on stderr
while IFS='|' read -r name locked failure timeout status calls text; do
    : > "$work/calls"
    rc=0
    PATH="$work/bin:$PATH" CALLS="$work/calls" LOCKED_CALLS=$locked FAILURE=$failure \
        QELERROR_APT_LOCK_TIMEOUT=$timeout QELERROR_APT_LOCK_POLL=0 \
        bash -c '. "$1"; apt_get install -y some-package' _ "$lib" 2> "$work/stderr" || rc=$?
    made=$(wc -l < "$work/calls")
    if [ "$rc" != "$status" ] || [ "$made" != "$calls" ] || ! grep -q -- "$text" "$work/stderr" ||
        grep -v -q -- "-o DPkg::Lock::Timeout=$timeout install -y some-package" "$work/calls"; then
        echo "$name: status $rc (expected $status), $made calls (expected $calls):" >&2
        cat "$work/calls" "$work/stderr" >&2
        failed=1
    fi
done <<'CASES'
a lock held for two tries, then let go|2|none|600|0|3|Waiting for another package manager
any other failure, at once|0|Unable to locate package some-package|600|100|1|Unable to locate package
a lock held past the timeout|9|none|3|100|4|Could not get lock
CASES
exit $failed
