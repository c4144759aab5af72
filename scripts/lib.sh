# Shared by the scripts: install what a fresh Debian machine lacks.

# ensure_packages PACKAGE...: installs the packages that are not installed yet,
# non-interactively, with sudo when not root; does nothing when all are there.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# apt_get ARGUMENTS...: apt-get, non-interactively, with sudo when not root, waiting for
# another package manager (an unattended upgrade on a fresh machine) to let go of its
# locks for at most QELERROR_APT_LOCK_TIMEOUT seconds (default 600): dpkg's locks by
# apt's own DPkg::Lock::Timeout, the package lists' lock (which that option does not
# cover: `apt-get update` fails at once) by trying again every QELERROR_APT_LOCK_POLL
# seconds (default 5) while apt says a lock is held.
apt_get() {
    local timeout=${QELERROR_APT_LOCK_TIMEOUT:-600} poll=${QELERROR_APT_LOCK_POLL:-5}
    local sudo=() waited=0 status errors
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    errors=$(mktemp)
    while :; do
        status=0
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$timeout" "$@" \
            2>"$errors" || status=$?
        if [ "$status" -ne 0 ] && [ "$waited" -lt "$timeout" ] && grep -q "Could not get lock" "$errors"; then
            [ "$waited" -gt 0 ] || echo "Waiting for another package manager to release its lock..." >&2
            sleep "$poll"
            waited=$((waited + (poll > 0 ? poll : 1)))
            continue
        fi
        cat "$errors" >&2
        rm -f "$errors"
        return "$status"
    done
}

# What every Linux build needs.
LINUX_BUILD_PACKAGES=(g++ make cmake pkg-config libtinyxml-dev)
# What the Linux tests need besides: GoogleTest, and compiled locales with glibc's
# translated texts for the system languages the tests run under, and gettext for the
# PO files of the tool, valgrind for the memcheck runs, man for the tool's manual
# page, lintian to judge the Debian packages, xmllint for the description files'
# schema.
LINUX_TEST_PACKAGES=(googletest libgtest-dev locales-all libc-l10n gettext valgrind man-db lintian libxml2-utils)

jobs() { nproc 2>/dev/null || echo 2; }
# Builds that tests start of their own (the install, packages and subproject tests)
# run as parallel as the scripts' own.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs)}

# logged LOG COMMAND...: runs the command with its output shown and kept in LOG.
logged() {
    local log=$1
    shift
    "$@" 2>&1 | tee "$log"
}

# expect_clean_build LOG...: a configure or build prints no CMake warning and no
# compiler warning; any it printed are shown and fail the run.
expect_clean_build() {
    if grep -n -E 'CMake Warning|warning:' "$@"; then
        echo "The build above printed warnings." >&2
        return 1
    fi
}
