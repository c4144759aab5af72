#!/usr/bin/env bash
# Builds TinyXML for 32-bit Windows from Debian's own source package (2.6.2 with
# Debian's patches). Usage: build-tinyxml-windows.sh OUTPUT_DIR
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
[ -f "$out/lib/libtinyxml.a" ] && exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
src=$("$root/scripts/fetch-tinyxml-source.sh" "$out/source")
work="$out/work"
mkdir -p "$work" "$out/lib" "$out/include"
objects=()
for unit in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    # Its assertions name their files without this machine's folders.
    i686-w64-mingw32-g++-posix -O2 -Wall -DTIXML_USE_STL -ffile-prefix-map="$src/=" \
        -c "$src/$unit.cpp" -o "$work/$unit.o"
    objects+=("$work/$unit.o")
done
i686-w64-mingw32-ar rcs "$out/lib/libtinyxml.a" "${objects[@]}"
cp "$src/tinyxml.h" "$src/tinystr.h" "$out/include/"
echo "TinyXML for Windows built from $(basename "$src")"
