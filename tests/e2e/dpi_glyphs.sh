#!/usr/bin/env bash
# The skin's glyphs on 144- and 192-dpi screens: a copy of the prefix with
# LogPixels at each resolution runs the painters' glyph tests (the check mark,
# the square, the option dot and the combo box's arrow 1.5 and 2 times their
# bitmaps, each pixel where it belongs) and reads the smart-import window's
# check box in every state, skinned and with UnSkin=1.
set -u
source "$(dirname "$0")/checks.bash"
source "$ROOT/scripts/lib.sh"

tests=$BUILD/win64/tests/win
for dpi in 144 192; do
    prefix=$BUILD/wine/dpi$dpi-glyphs
    rm -rf "$prefix"
    cp -a "$BUILD/wine/template" "$prefix"
    # No window manager on the test display (scripts/lib.sh says why).
    unmanaged_windows "$prefix"
    for key in 'HKCU\Control Panel\Desktop' \
               'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        WINEPREFIX=$prefix "$WINE" reg add "$key" /v LogPixels /t REG_DWORD /d $dpi /f >/dev/null 2>&1
    done
    WINEPREFIX=$prefix "$WINESERVER" -w
    for run in "skin_painters_test GlyphsAtTheScreensResolution.*" \
               "skin_screens_test *SmartImportCheckBoxInEveryState*"; do
        read -r name filter <<<"$run"
        base=dpi$dpi-glyphs-$name
        xml=$TESMORA_RESULTS/$base.xml
        rm -f "$xml"
        ( cd "$TESMORA_RESULTS" && timeout 300 bash -c 'TESMORA_EXPECT_DPI="$0" WINEPREFIX="$1" "$2" "$3" --gtest_filter="$4" --gtest_output="xml:$5"' \
            "$dpi" "$prefix" "$WINE" "$tests/$name.exe" "$filter" "$(winpath "$TESMORA_RESULTS")\\$base.xml" ) \
            >"$TESMORA_RESULTS/$base.log" 2>&1
        status=$?
        # Some test ran, and none failed.
        if [ $status = 0 ] && grep -q 'failures="0"' "$xml" 2>/dev/null &&
           ! grep -q 'tests="0"' "$xml"; then
            echo "PASS $name $filter at $dpi dpi"
        else
            echo "FAIL $name $filter at $dpi dpi: exit $status, see $base.log"
        fi
    done
    WINEPREFIX=$prefix "$WINESERVER" -k 2>/dev/null
    rm -rf "$prefix"
done
