#!/usr/bin/env bash
# The kept list in the main window under Wine, on a link file of LINES rows
# (a million by default): start-up restoring the kept list against the
# window's import of the same rows, removing half the rows selected (the
# first half, and the middle half) and undoing it, and the bytes written for a
# hover and for a one-link paste; and, for a million rows, the replay in the
# core alone (kept_replay_bench): a compacted file against the import, and the
# files that 16,000 Del and Ctrl+Z on ten rows and 30,000 removals leave.
# Usage: bench/kept_list.sh [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
start_bench_wine
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB, $lines lines)"
"$WINE" "$BUILD/win64/bench/win/kept_list.exe" "$(winpath "$file")"
if [ "$lines" -ge 1000000 ]; then
    "$BUILD/native/bench/kept_replay_bench" --benchmark_min_time=1 2>/dev/null | grep '^BM_'
fi
