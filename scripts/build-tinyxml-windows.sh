#!/usr/bin/env bash
# Builds TinyXML for 32-bit Windows from Debian's own source package (2.6.2 with
# Debian's patches), fetched through a private apt configuration so that the
# machine's own is left as it was. Usage: build-tinyxml-windows.sh OUTPUT_DIR
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
[ -f "$out/lib/libtinyxml.a" ] && exit 0
work="$out/work"
rm -rf "$work"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"

# The machine's Debian sources, as source-package sources.
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/sources.list"
else
    : > "$work/sources.list"
fi
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" > "$work/sources.list.d/$(basename "$file")"
done
apt_private=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/sources.list.d"
             -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" update -qq
(cd "$work/src" && apt-get "${apt_private[@]}" source -qq tinyxml >/dev/null)
src=$(find "$work/src" -maxdepth 1 -type d -name 'tinyxml-*' | head -n 1)

mkdir -p "$out/lib" "$out/include"
objects=()
for unit in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    i686-w64-mingw32-g++-posix -O2 -Wall -DTIXML_USE_STL -c "$src/$unit.cpp" -o "$work/$unit.o"
    objects+=("$work/$unit.o")
done
i686-w64-mingw32-ar rcs "$out/lib/libtinyxml.a" "${objects[@]}"
cp "$src/tinyxml.h" "$src/tinystr.h" "$out/include/"
echo "TinyXML for Windows built from $(basename "$src")"
