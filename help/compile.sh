#!/bin/sh
# Compiles the pages in this folder into help.chm with chmcmd (Free Pascal's
# CHM compiler). The pages are UTF-8 and say so; the project file and the
# table of contents are read by the help viewer in the code page of the
# file's language (936 for Chinese), so they go in as GBK.
#   compile.sh OUTPUT.chm
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$here"/*.htm "$here"/*.css "$stage"/
for f in help.hhp toc.hhc; do
    iconv -f UTF-8 -t GBK "$here/$f" | sed 's/$/\r/' >"$stage/$f"
done
if ! (cd "$stage" && chmcmd --no-html-scan help.hhp >"$stage/log" 2>&1) || [ ! -s "$stage/help.chm" ]; then
    cat "$stage/log" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
cp "$stage/help.chm" "$out"
