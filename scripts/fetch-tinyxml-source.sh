#!/usr/bin/env bash
# Fetches Debian's own TinyXML source package (2.6.2 with Debian's patches applied)
# through a private apt configuration, so that the machine's own is left as it was.
# Usage: fetch-tinyxml-source.sh OUTPUT_DIR; prints the unpacked source folder.
set -euo pipefail
mkdir -p "$1"
out=$(cd "$1" && pwd)
existing=$(find "$out/src" -maxdepth 1 -type d -name 'tinyxml-*' 2>/dev/null | head -n 1 || true)
if [ -n "$existing" ] && [ -f "$existing/tinyxmlparser.cpp" ]; then
    echo "$existing"
    exit 0
fi
work="$out/apt"
rm -rf "$work" "$out/src"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/cache/archives/partial" "$out/src"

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
apt-get "${apt_private[@]}" update -qq >&2
(cd "$out/src" && apt-get "${apt_private[@]}" source -qq tinyxml >/dev/null 2>&1)
find "$out/src" -maxdepth 1 -type d -name 'tinyxml-*' | head -n 1
