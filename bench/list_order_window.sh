#!/usr/bin/env bash
# The list's order in the main window under Wine, on ROWS rows (a million by
# default) of Chinese series names with episode numbers: a sort by name and by
# size as a header click makes it, its undo, half the rows selected and moved
# to the top, the window's wait on the kept list for a new order, and the
# start-up after a sort against the start-up before any.
# Usage: bench/list_order_window.sh [ROWS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench win64
start_bench_wine
"$WINE" "$BUILD/win64/bench/win/list_order_window.exe" "${1:-1000000}"
