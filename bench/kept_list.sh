#!/usr/bin/env bash
# The kept list in the main window under Wine, on a link file of LINES rows
# (a million by default): start-up restoring the kept list against the
# window's import of the same rows, removing half the rows selected (the
# first half, and the middle half) and undoing it, and the bytes written for a
# hover and for a one-link paste.
# Usage: bench/kept_list.sh [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
start_bench_wine
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB, $lines lines)"
"$WINE" "$BUILD/win64/bench/win/kept_list.exe" "$(winpath "$file")"
