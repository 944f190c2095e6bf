#!/usr/bin/env bash
# The windows on a 144-dpi screen: a copy of the prefix with LogPixels 144
# runs the layout checks (every control whole, every caption inside it) and
# takes the pictures of every window, skinned and with UnSkin=1, beside the
# 96-dpi ones of the ordinary run.
set -u
source "$(dirname "$0")/checks.bash"
source "$ROOT/scripts/lib.sh"

prefix=$BUILD/wine/dpi144
rm -rf "$prefix"
cp -a "$BUILD/wine/template" "$prefix"
# No window manager on the test display: the windows unmanaged, as in the
# test prefix (scripts/lib.sh says why).
unmanaged_windows "$prefix"
run144() { WINEPREFIX=$prefix "$WINE" "$@"; }
for key in 'HKCU\Control Panel\Desktop' \
           'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    run144 reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
done
WINEPREFIX=$prefix "$WINESERVER" -w

tests=$BUILD/win64/tests/win
for name in dpi_layout_test skin_screens_test; do
    xml=$TESMORA_RESULTS/dpi144-$name.xml
    ( cd "$TESMORA_RESULTS" && timeout 600 bash -c 'TESMORA_EXPECT_DPI=144 WINEPREFIX="$0" "$1" "$2" --gtest_output="xml:$3"' \
        "$prefix" "$WINE" "$tests/$name.exe" "$(winpath "$TESMORA_RESULTS")\\dpi144-$name.xml" ) \
        >"$TESMORA_RESULTS/dpi144-$name.log" 2>&1
    status=$?
    if [ $status = 0 ] && grep -q 'failures="0"' "$xml" 2>/dev/null; then
        echo "PASS $name at 144 dpi"
    else
        echo "FAIL $name at 144 dpi: exit $status, see dpi144-$name.log"
    fi
done
shots=$(ls "$TESMORA_RESULTS"/*-144dpi.bmp 2>/dev/null | wc -l)
check_eq "pictures of every window at 144 dpi, skinned and plain" 12 "$shots"
for bmp in "$TESMORA_RESULTS"/*-144dpi.bmp; do
    [ -f "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
done
WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null
rm -rf "$prefix"
