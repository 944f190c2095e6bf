#!/usr/bin/env bash
# tesmora.exe under Wine as a person starts it: on a link file named on the
# command line its window shows the rows (a screenshot goes into the results
# folder), and closing the window ends the program, even in the middle of
# loading a long file. The stand-in player is registered so that the
# start-up check passes and no message covers the list.
set -u
source "$(dirname "$0")/checks.bash"

dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
bash "$register" "$WINEPREFIX" "$dll" >/dev/null 2>&1
trap 'bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1' EXIT

empty_kept_folder
"$WINE" "$BUILD/win64/app/tesmora.exe" "$(winpath "$ROOT/samples/links.txt")" >/dev/null 2>&1 &
pid=$!
if id=$(wait_window '^Tesmora V1\.0\.0$' 20); then
    echo "PASS main window shown with its caption"
    sleep 2
    check_eq "rows of the link file, Chinese names decoded" \
        "$(printf '电影第1集.rmvb\nmovie02.avi\n高清版.mkv')" \
        "$(driver rows 'Tesmora V1.0.0' | cut -f1)"
    import -window root -display "$DISPLAY" "$TESMORA_RESULTS/main-window.png"
    check "screenshot written" test -s "$TESMORA_RESULTS/main-window.png"
    # taskkill without /F asks the window to close, as its close box does.
    "$WINE" taskkill /IM tesmora.exe >/dev/null 2>&1
    if wait_exit $pid 10; then echo "PASS closes when its window is closed"; else echo "FAIL closes when its window is closed"; kill $pid; fi
else
    echo "FAIL main window shown with its caption: no window"
    kill $pid 2>/dev/null
fi

# Closing while a long file loads stops the load and ends the program.
big=$TESMORA_RESULTS/links-1000000.txt
"$BUILD/native/bench/make_linkfile" "$big" 1000000
empty_kept_folder
"$WINE" "$BUILD/win64/app/tesmora.exe" "$(winpath "$big")" >/dev/null 2>&1 &
pid=$!
if wait_window '^Tesmora V1\.0\.0$' 20 >/dev/null; then
    "$WINE" taskkill /IM tesmora.exe >/dev/null 2>&1
    if wait_exit $pid 15; then
        wait $pid; status=$?
        check_eq "closed during a long load: exit status" 0 "$status"
    else
        echo "FAIL closed during a long load: still running"
        kill $pid
    fi
else
    echo "FAIL closed during a long load: no window"
    kill $pid 2>/dev/null
fi
rm -f "$big"
