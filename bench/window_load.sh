#!/usr/bin/env bash
# The whole program loading a link file in its window under Wine, against the
# core alone on the same file in the same run. Usage: bench/window_load.sh [LINES]
# (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
# Wine needs the packages, the Chinese locale and the template prefix that
# setup makes.
"$ROOT/scripts/setup" >&2
source "$ROOT/scripts/lib.sh"  # LOCPATH may have been made by setup
JOBS=${JOBS:-2} "$ROOT/scripts/build" native win64 >&2
lines=${1:-1000000}
file=$BUILD/bench/links-$lines.txt
mkdir -p "$BUILD/bench"
[ -f "$file" ] || "$BUILD/native/bench/make_linkfile" "$file" "$lines"
start_xvfb
trap 'stop_wine; stop_xvfb' EXIT
start_wine "$BUILD/wine/bench"
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB, $lines lines)"
"$WINE" "$BUILD/win64/bench/win/window_load.exe" "$(winpath "$file")"
