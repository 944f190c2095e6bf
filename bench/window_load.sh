#!/usr/bin/env bash
# The whole program loading a link file in its window under Wine, against the
# core alone on the same file in the same run. Usage: bench/window_load.sh [LINES]
# (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
start_bench_wine
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB, $lines lines)"
"$WINE" "$BUILD/win64/bench/win/window_load.exe" "$(winpath "$file")"
