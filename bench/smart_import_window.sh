#!/usr/bin/env bash
# Full smart recognition through the smart-import window under Wine, against
# the core alone on the same generated page in the same run.
# Usage: bench/smart_import_window.sh [MB] [LINKS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
# Wine needs the packages, the Chinese locale and the template prefix that
# setup makes.
"$ROOT/scripts/setup" >&2
source "$ROOT/scripts/lib.sh"  # LOCPATH may have been made by setup
JOBS=${JOBS:-2} "$ROOT/scripts/build" native win64 >&2
mb=${1:-64}
links=${2:-200000}
file=$BUILD/bench/page-$mb-$links.htm
mkdir -p "$BUILD/bench"
[ -f "$file" ] || "$BUILD/native/bench/convert_bench" --make-page "$file" "$mb" "$links"
start_xvfb
trap 'stop_wine; stop_xvfb' EXIT
start_wine "$BUILD/wine/bench"
echo "file: $file ($(( $(stat -c %s "$file") / 1000000 )) MB, $links links)"
"$WINE" "$BUILD/win64/bench/win/smart_import_load.exe" "$(winpath "$file")" | tr -d '\r'
