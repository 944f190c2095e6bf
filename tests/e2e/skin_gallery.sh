#!/usr/bin/env bash
# Paints every skinned control in every state and the five built-in images
# enlarged (skin_gallery.exe under Wine), and leaves the picture as
# $TESMORA_RESULTS/skin-gallery.png for people to look at. Checks that it ran,
# that the picture has the gallery's size, and that the skin's own colours
# are in it.
set -u
source "$(dirname "$0")/checks.bash"

results=${TESMORA_RESULTS:-$BUILD/results}
mkdir -p "$results"
exe=$BUILD/win64/skin/skin_gallery.exe
bmp=$results/skin-gallery.bmp
png=$results/skin-gallery.png
rm -f "$bmp" "$png"

if [ ! -f "$exe" ]; then
    echo "FAIL skin gallery runs: $exe was not built"
    exit 0
fi

winbmp="Z:$(readlink -f "$results" | sed 's#/#\\#g')\\skin-gallery.bmp"
timeout 120 "$WINE" "$exe" "$winbmp"
status=$?
check_eq "skin gallery runs" 0 "$status"

if [ -s "$bmp" ] && convert "$bmp" "$png" 2>/dev/null; then
    rm -f "$bmp"
    check_eq "skin gallery picture" "1060x600" "$(identify -format '%wx%h' "$png")"
    # Every colour in the picture, as #RRGGBB.
    colours=$(convert "$png" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort -u)
    missing=
    # Frames, the progress fill, the disabled caption, the push-button
    # border, the check mark and the enlarged images' transparent magenta.
    for c in '#54A5D5' '#A4CFE9' '#4CD6F6' '#798A96' '#1B8FD5' '#54B71D' '#FF00FF'; do
        grep -qx "$c" <<<"$colours" || missing="$missing $c"
    done
    check_eq "skin gallery shows the skin's colours" "" "${missing# }"
else
    echo "FAIL skin gallery picture: no bitmap written or it could not be converted"
fi
