#!/usr/bin/env bash
# Typing in the main window's list under Wine: the cost of one keystroke on a
# link file of LINES rows (a million by default), when no name matches (every
# row looked at) and when one a few rows on does.
# Usage: bench/typeahead.sh [LINES]   (builds what it needs)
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
ensure_template_prefix
trap 'stop_wine; stop_xvfb' EXIT
start_wine "$BUILD/wine/bench"
echo "file: $file ($lines lines)"
"$WINE" "$BUILD/win64/bench/win/typeahead.exe" "$(winpath "$file")"
