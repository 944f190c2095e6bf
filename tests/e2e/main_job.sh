#!/usr/bin/env bash
# The main job end to end in the main window, with the stand-in player
# registered in the test prefix, and the start-up check without it.
# mainjob_win_test.exe runs once each way; each finished test is one check.
set -u
source "$(dirname "$0")/checks.bash"
exe=$BUILD/win64/tests/win/mainjob_win_test.exe
dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh

run_tests() {  # MODE FILTER
    local mode=$1 log=$TESMORA_RESULTS/e2e-main_job-$1.log
    TESMORA_PLAYERSIM=$mode timeout 600 "$WINE" "$exe" --gtest_filter="$2" 2>&1 | tr -d '\r' >"$log"
    sed -n -e "s|^\[       OK \] \([^ ]*\) ([0-9]* ms)$|PASS $mode: \1|p" \
        -e "s|^\[  FAILED  \] \([^ ]*\) ([0-9]* ms)$|FAIL $mode: \1: see $log|p" "$log"
    grep -q '^\[  PASSED  \] [1-9]' "$log" || grep -q '^\[  FAILED  \]' "$log" ||
        echo "FAIL $mode: no test ran to its end, see $log"
}

if [ ! -f "$exe" ] || [ ! -f "$dll" ]; then
    echo "FAIL main job: $exe or $dll not built"
    exit 0
fi
bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
run_tests absent 'MainJobAbsentTest.*'
check "stand-in registered" bash "$register" "$WINEPREFIX" "$dll"
run_tests registered 'MainJobTest.*'
check "stand-in unregistered again" bash "$register" -u "$WINEPREFIX" "$dll"
