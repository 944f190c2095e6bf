#!/usr/bin/env bash
# The main job end to end in the main window, with the stand-in player
# registered in the test prefix, and the start-up check without it.
# mainjob_win_test.exe runs once each way; each finished test is one check.
set -u
source "$(dirname "$0")/checks.bash"
exe=$BUILD/$FLAVOUR/tests/win/mainjob_win_test.exe
dll=$BUILD/$FLAVOUR/tools/playersim/playersim.dll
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
run_tests registered 'MainJobTest.*:*MainJobStopTest.*'

# The program itself, as a person starts it: its start-up initialises its
# user-interface thread's apartment, where the player control is created; the
# sample's ticked links go to the player, whose log holds every call, row by
# row, and the final Stop.
tasklog=$TESMORA_RESULTS/e2e-main_job-tasks.log
rm -f "$tasklog"
caption="Tesmora V1.0.0"
empty_kept_folder
TESMORA_PLAYERSIM_LOG=$(winpath "$TESMORA_RESULTS")\\e2e-main_job-tasks.log \
    "$WINE" "$BUILD/$FLAVOUR/app/tesmora.exe" "$(winpath "$ROOT/samples/links.txt")" >/dev/null 2>&1 &
pid=$!
if driver wait-window "$caption" 30 >/dev/null; then
    sleep 2  # the start-up check creates the player control after a second
    driver command "$caption" 201
    check_eq "program: summary" "已完成任务，共成功2个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。" \
        "$(driver box-text 提示 120)"
    driver box-ok 提示 >/dev/null
    expected="# created in the main single-threaded apartment"$'\n'
    # link, Downrate read, PlayState read: one row each, in list order.
    while IFS='|' read -r size hash name rate state; do
        link="qvod://$size|$hash|$name|"
        expected+="Stop"$'\n'"Mute=true"$'\n'"QvodAdUrl="$'\n'"Url=$link"$'\n'"play"$'\n'
        expected+="Downrate: $rate"$'\n'"PlayState: $state"$'\n'
    done <<'EOF2'
734003200|A1B2C3D4E5F60718293A4B5C6D7E8F9012345678|电影第1集.rmvb|0|3
367001600|0F1E2D3C4B5A69788796A5B4C3D2E1F000112233|movie02.avi|0|3
12|bad|高清版.mkv|0|0
EOF2
    expected+="Stop"
    check_eq "program: every call to the player, row by row, and the final Stop" "$expected" \
        "$(tr -d '\r' <"$tasklog" 2>/dev/null)"
    driver close "$caption" >/dev/null
    wait_exit $pid 15 || kill $pid 2>/dev/null
else
    echo "FAIL program: no window"
    kill $pid 2>/dev/null
fi
check "stand-in unregistered again" bash "$register" -u "$WINEPREFIX" "$dll"
