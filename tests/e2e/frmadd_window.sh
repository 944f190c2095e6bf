#!/usr/bin/env bash
# The smart-import window in the running program: tesmora.exe starts on a
# link file with the stand-in player registered (so its start-up check
# passes), the menu entry 智能导入(http转qvod)... opens the window (a
# screenshot goes into the results folder), and 全智能识别 on the empty text
# box empties the main list and reports the count 0.
set -u
source "$(dirname "$0")/checks.bash"

exe=$BUILD/win64/app/tesmora.exe
driver_exe=$BUILD/win64/tools/driver/tesmora-driver.exe
dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
caption='Tesmora V1.0.0'
IDM_SMART_IMPORT=102  # app/frmmain.h
IDC_ADD_COMMAND4=1004 # 全智能识别, import/frmAdd.h
shot=$TESMORA_RESULTS/smart-import-window.png

for f in "$exe" "$driver_exe" "$dll"; do
    if [ ! -f "$f" ]; then
        echo "FAIL smart-import window: $f not built"
        exit 0
    fi
done
bash "$register" "$WINEPREFIX" "$dll" >/dev/null 2>&1

empty_kept_folder
"$WINE" "$exe" "$(winpath "$ROOT/samples/links.txt")" >/dev/null 2>&1 &
pid=$!
if driver wait-window "$caption" 30; then
    before=$(driver rows "$caption" | wc -l)
    driver command "$caption" $IDM_SMART_IMPORT
    if driver wait-window 智能导入 15; then
        echo "PASS smart-import window opens from the main window's menu"
        # Let both windows finish painting before the picture.
        sleep 2
        rm -f "$shot"
        import -window root -display "$DISPLAY" "$shot"
        check "smart-import screenshot written" test -s "$shot"
        check "main list has rows before the import" test "$before" -gt 0
        driver command 智能导入 $IDC_ADD_COMMAND4
        message=$(driver box-text 提示 30)
        check_eq "full recognition of an empty text reports 0" "分析完成！已经载入主界面列表！识别【0】条地址。" "$message"
        driver box-ok 提示
        check_eq "the main list was emptied by the import" 0 "$(driver rows "$caption" | wc -l)"
        check "smart-import window stays open after the message" driver wait-window 智能导入 5
    else
        echo "FAIL smart-import window opens from the main window's menu: no window"
    fi
    driver close "$caption"
    if wait_exit $pid 15; then
        echo "PASS program ends with the smart-import window open"
    else
        echo "FAIL program ends with the smart-import window open: still running"
        kill $pid 2>/dev/null
    fi
else
    echo "FAIL smart-import window: the main window did not open"
    kill $pid 2>/dev/null
fi
bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
