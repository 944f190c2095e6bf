#!/usr/bin/env bash
# Typing in the main window's list under Wine: the cost of one keystroke on a
# link file of LINES rows (a million by default), when no name matches (every
# row looked at) and when one a few rows on does.
# Usage: bench/typeahead.sh [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
start_bench_wine
echo "file: $file ($lines lines)"
"$WINE" "$BUILD/win64/bench/win/typeahead.exe" "$(winpath "$file")"
