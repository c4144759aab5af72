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
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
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
