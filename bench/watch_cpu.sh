#!/usr/bin/env bash
# A batch run watching a link that never decides (state 10) for SECONDS
# (default 30): the tool's processor time over the wall time, under Wine with
# the stand-in player. Usage: bench/watch_cpu.sh [SECONDS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
prepare_wine_bench win64
seconds=${1:-30}
start_bench_wine
bash "$ROOT/tools/playersim/register.sh" "$WINEPREFIX" "$BUILD/win64/tools/playersim/playersim.dll" >/dev/null
script=$BUILD/bench/never-decides.txt
mkdir -p "$BUILD/bench"
printf 'link *\npoll 0 10\n' > "$script"
TESMORA_PLAYERSIM_SCRIPT=$(winpath "$script") "$WINE" "$BUILD/win64/bench/win/watch_cpu.exe" "$seconds"
