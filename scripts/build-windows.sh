#!/usr/bin/env bash
# Builds the Windows SDK from source in one command: TinyXML from Debian's source
# package, then qelerror.dll, qelerr.exe and both import libraries (libqelerror.dll.a
# for mingw, qelerror.lib for Microsoft's linker), installed into PREFIX (default
# build/windows/sdk), and the SDK zip in build/windows/sdk-build/packages. Installs what
# it lacks; needs no Wine. Usage: build-windows.sh [PREFIX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
prefix=${1:-$root/build/windows/sdk}

ensure_packages cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 dpkg-dev llvm
out="$root/build/windows"
"$root/scripts/build-tinyxml-windows.sh" "$out/tinyxml"
cmake -S "$root" -B "$out/sdk-build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DQELERROR_TINYXML_ROOT="$out/tinyxml" \
    -DQELERROR_BUILD_TESTS=OFF -DQELERROR_BUILD_EXAMPLES=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build "$out/sdk-build" -j "$(jobs)"
cmake --install "$out/sdk-build" --prefix "$prefix"
(cd "$out/sdk-build" && cpack -G ZIP >/dev/null)
echo "Installed into $prefix; SDK zip: $(ls "$out"/sdk-build/packages/*.zip)"
