#!/usr/bin/env bash
# Builds the Windows SDK from source in one command: TinyXML from Debian's source
# package, then qelerror.dll, qelerr.exe and both import libraries (libqelerror.dll.a
# for mingw, qelerror.lib for Microsoft's linker), installed into PREFIX (default
# build/windows/sdk), and the SDK zip qelerror-VERSION-win32.zip (one folder of that
# name inside) beside PREFIX, or in the folder --output names. Installs what it lacks;
# needs no Wine. Usage: build-windows.sh [--output DIR] [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
output=""
while [ $# -gt 0 ]; do
    case $1 in
        --output) output=${2:?--output needs a folder}; shift 2 ;;
        --output=*) output=${1#--output=}; shift ;;
        -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "build-windows.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
prefix=${1:-$root/build/windows/sdk}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
output=${output:-$(dirname "$prefix")}
mkdir -p "$output"
output=$(cd "$output" && pwd)

# libtinyxml2.6.2v5 for its copyright file, the licence notice of the TinyXML the SDK links.
ensure_packages cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 dpkg-dev llvm libtinyxml2.6.2v5
out="$root/build/windows"
"$root/scripts/build-tinyxml-windows.sh" "$out/tinyxml"
cmake -S "$root" -B "$out/sdk-build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DQELERROR_TINYXML_ROOT="$out/tinyxml" \
    -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build "$out/sdk-build" -j "$(jobs)"
cmake --install "$out/sdk-build" --prefix "$prefix"
# cpack works in the build folder; only the zip goes to the output folder.
rm -f "$out"/sdk-build/packages/*.zip
(cd "$out/sdk-build" && cpack -G ZIP >/dev/null)
zip=$(ls "$out"/sdk-build/packages/*.zip)
mv -f "$zip" "$output/"
echo "Installed into $prefix; SDK zip: $output/$(basename "$zip")"
