#!/usr/bin/env bash
# What the skin costs, under Wine: start-up to a visible main window against
# UnSkin=1, the processor time of 100 fades of the download button against an
# idle window, and an idle skinned main window with LINES rows over SECONDS.
# First the whole program's start-up, process and all, to a visible main
# window against a minimal Win32 program's (skinned, UnSkin=1, KeepList=0).
# Usage: bench/skin.sh [LINES] [SECONDS]   (defaults 1000000 and 30; builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench native win64
lines=${1:-1000000}
seconds=${2:-30}
file=$(bench_linkfile "$lines")
# The two programs side by side in a folder of their own, where the
# benchmark writes the Setting.ini that tesmora.exe reads.
programs=$BUILD/bench/startup
rm -rf "$programs"
mkdir -p "$programs"
cp "$BUILD/win64/app/tesmora.exe" "$BUILD/win64/bench/win/minimal_window.exe" "$programs/"
start_bench_wine
"$WINE" "$BUILD/win64/bench/win/skin_cost.exe" "$(winpath "$file")" "$seconds" "$(winpath "$programs")" | tr -d '\r'
