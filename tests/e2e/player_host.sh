#!/usr/bin/env bash
# The player control host against the stand-in player. player_host_test.exe
# runs twice in the test prefix: first with the Qvod ProgID unregistered
# (TESMORA_PLAYERSIM=absent), then with the stand-in registered by
# tools/playersim/register.sh (TESMORA_PLAYERSIM=registered); each test of
# those runs is one check. The stand-in is unregistered again at the end, so
# later scripts find the prefix as it was.
set -u
source "$(dirname "$0")/checks.bash"
exe=$BUILD/$FLAVOUR/tests/win/player_host_test.exe
dll=$BUILD/$FLAVOUR/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
results=${TESMORA_RESULTS:-/tmp}

# run_tests MODE FILTER: one check per finished test; the whole output goes
# to the results folder.
run_tests() {
    local mode=$1 filter=$2 log=$results/e2e-player_host-$1.log status
    TESMORA_PLAYERSIM=$mode timeout 600 "$WINE" "$exe" --gtest_filter="$filter" 2>&1 | tr -d '\r' >"$log"
    status=${PIPESTATUS[0]}
    sed -n -e "s|^\[       OK \] \([^ ]*\) ([0-9]* ms)$|PASS $mode: \1|p" \
        -e "s|^\[  FAILED  \] \([^ ]*\) ([0-9]* ms)$|FAIL $mode: \1: see $log|p" "$log"
    if ! grep -q '^\[  PASSED  \] [1-9]' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
        echo "FAIL $mode: no test ran to its end (exit $status), see $log"
    fi
}

if [ ! -f "$exe" ] || [ ! -f "$dll" ]; then
    echo "FAIL player host: $exe or $dll not built"
    exit 0
fi

bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
run_tests absent 'StandInAbsentTest.*'
check "stand-in registered in the test prefix" bash "$register" "$WINEPREFIX" "$dll"
run_tests registered 'StandInTest.*'
check "stand-in unregistered again" bash "$register" -u "$WINEPREFIX" "$dll"
