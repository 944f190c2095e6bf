#!/usr/bin/env bash
# What the skin costs, under Wine: start-up to a visible main window against
# UnSkin=1, the processor time of 100 fades of the download button against an
# idle window, and an idle skinned main window with LINES rows over SECONDS.
# Usage: bench/skin.sh [LINES] [SECONDS]   (defaults 1000000 and 30; builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
seconds=${2:-30}
file=$(bench_linkfile "$lines")
start_bench_wine
"$WINE" "$BUILD/win64/bench/win/skin_cost.exe" "$(winpath "$file")" "$seconds" | tr -d '\r'
