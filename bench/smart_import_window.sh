#!/usr/bin/env bash
# Full smart recognition through the smart-import window under Wine, against
# the core alone on the same page in the same run. The page is the one of
# bench/convert.sh: a Chinese site's page (links with Chinese prose between
# them), generated and turned into GBK, the system code page of the prefix.
# Usage: bench/smart_import_window.sh [MB] [LINKS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
mb=${1:-64}
links=${2:-200000}
prepare_wine_bench native win64
bench=$BUILD/native/bench/convert_bench
zh=$BUILD/bench/zh-$mb-$links.utf8.htm
file=$BUILD/bench/zh-$mb-$links.gbk.htm
mkdir -p "$BUILD/bench"
if [ ! -s "$zh" ] || [ "$bench" -nt "$zh" ]; then "$bench" --make-page "$zh" "$mb" "$links" zh; fi
if [ ! -s "$file" ] || [ "$zh" -nt "$file" ]; then iconv -f UTF-8 -t GBK "$zh" >"$file"; fi
start_bench_wine
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB in GBK, $links links)"
"$WINE" "$BUILD/win64/bench/win/smart_import_load.exe" "$(winpath "$file")" | tr -d '\r'
