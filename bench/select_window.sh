#!/usr/bin/env bash
# The 选择链接 window under Wine on a link file of LINES rows (a million by
# default): the count after the last key typed, wildcards (goal 0.3 s) and
# regular expressions (goal 1 s), with the longest the window's thread was
# busy meanwhile; 只勾选这些, its undo, 删除重复项 and 只选新链接 against a
# record of a million links (goal 0.5 s each); 选中 and Ctrl+A in the list
# (a second at most, past which a person sees a freeze). The core alone:
# bench/choosing.sh.
# Usage: bench/select_window.sh [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
start_bench_wine
echo "file: $file ($lines lines)"
"$WINE" "$BUILD/win64/bench/win/select_window.exe" "$(winpath "$file")" | tr -d '\r'
