#!/usr/bin/env bash
# The kept list with the program itself: tesmora.exe killed with
# TerminateProcess during an import, a compaction and a run, and started a
# second time while it runs (keptlist_process_test.exe, which starts it).
# The program needs the stand-in player registered in the prefix; each
# finished test is one check.
set -u
source "$(dirname "$0")/checks.bash"
exe=$BUILD/win64/tests/win/keptlist_process_test.exe
dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh

if [ ! -f "$exe" ] || [ ! -f "$dll" ]; then
    echo "FAIL kept list: $exe or $dll not built"
    exit 0
fi
check "stand-in registered" bash "$register" "$WINEPREFIX" "$dll"
log=$TESMORA_RESULTS/e2e-kept_list-tests.log
TESMORA_PLAYERSIM=registered timeout 900 "$WINE" "$exe" 2>&1 | tr -d '\r' >"$log"
sed -n -e "s|^\[       OK \] \([^ ]*\) ([0-9]* ms)$|PASS \1|p" \
    -e "s|^\[  FAILED  \] \([^ ]*\) ([0-9]* ms)$|FAIL \1: see $log|p" "$log"
grep -q '^\[  PASSED  \] [1-9]' "$log" || grep -q '^\[  FAILED  \]' "$log" ||
    echo "FAIL kept list: no test ran to its end, see $log"
check "stand-in unregistered again" bash "$register" -u "$WINEPREFIX" "$dll"
