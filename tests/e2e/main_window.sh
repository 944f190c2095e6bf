#!/usr/bin/env bash
# tesmora.exe starts under Wine and shows its main window; the screenshot
# goes into the results folder for a person to look at.
set -u
source "$(dirname "$0")/checks.bash"
"$WINE" "$BUILD/win64/app/tesmora.exe" >/dev/null 2>&1 &
pid=$!
if id=$(wait_window '^Tesmora V1\.0\.0$' 20); then
    echo "PASS main window shown with its caption"
    sleep 1
    import -window root -display "$DISPLAY" "$TESMORA_RESULTS/main-window.png"
    check "screenshot written" test -s "$TESMORA_RESULTS/main-window.png"
    # taskkill without /F asks the window to close, as its close box does.
    "$WINE" taskkill /IM tesmora.exe >/dev/null 2>&1
    for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "FAIL closes when its window is closed"; kill $pid; else echo "PASS closes when its window is closed"; fi
else
    echo "FAIL main window shown with its caption: no window"
    kill $pid 2>/dev/null
fi
