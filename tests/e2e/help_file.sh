#!/usr/bin/env bash
# The help file: help.chm, compiled from the pages in help/, lies beside
# tesmora.exe and beside the Windows tests; it holds every page as written,
# its table of contents lists each page once under the page's own title, and
# it carries its Chinese title and language. 帮助 in the smart-import window
# of the running program opens it through the shell in Wine's help viewer; a
# screenshot of the viewer goes into the results folder for a person to look
# at (Wine has no HTML engine here, so the viewer shows the contents tree and
# an empty page pane).
set -u
source "$(dirname "$0")/checks.bash"

chm=$BUILD/win64/app/help.chm
exe=$BUILD/win64/app/tesmora.exe
dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
caption='Tesmora V1.0.0'
title='柘澜qvod批量下载器 帮助'
IDM_SMART_IMPORT=102   # app/frmmain.h
IDC_ADD_COMMAND5=1005  # 帮助, import/frmAdd.h
shot=$TESMORA_RESULTS/help-viewer.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for f in "$chm" "$BUILD/win64/tests/win/help.chm"; do
    check "help.chm beside the programs: ${f#"$BUILD"/}" test -s "$f"
done
[ -s "$chm" ] || exit 0

pages=$(cd "$ROOT/help" && ls *.htm | LC_ALL=C sort)
# Every page and the style sheet, and nothing else of ours.
check_eq "the help file holds every page" "$(printf '%s\n' $pages style.css toc.hhc | LC_ALL=C sort)" \
    "$(chmls -n list "$chm" 2>/dev/null | sed -n 's#^/\([^#$/][^/]*\)$#\1#p' | grep -v '^_#_' | LC_ALL=C sort)"
for page in $pages; do
    chmls extract "$chm" "/$page" "$work/$page" >/dev/null 2>&1
    check "$page as written" cmp -s "$ROOT/help/$page" "$work/$page"
done

# The table of contents, as the viewer reads it (GBK): each page once, in the
# order of the source, named by its title.
chmls extracttoc "$chm" "$work/toc" >/dev/null 2>&1
toc=$(iconv -f GBK -t UTF-8 "$work/toc" 2>/dev/null | tr -d '\r' | tr '\n' ' ' |
    grep -oE '<param name="Name" value="[^"]*">\s*<param name="Local" value="[^"]*">' |
    sed 's/.*name="Name" value="\([^"]*\)".*name="Local" value="\([^"]*\)".*/\2 \1/')
check_eq "contents list every page in order" \
    "$(sed -n 's/.*name="Local" value="\([^"]*\)".*/\1/p' "$ROOT/help/toc.hhc")" "$(cut -d' ' -f1 <<<"$toc")"
check_eq "contents list each page once" "$pages" "$(cut -d' ' -f1 <<<"$toc" | LC_ALL=C sort)"
while read -r page name; do
    [ -n "$page" ] || continue
    check_eq "contents name $page by its title" "$(sed -n 's/.*<title>\(.*\)<\/title>.*/\1/p' "$ROOT/help/$page")" "$name"
done <<<"$toc"
system=$(chmls printsystem "$chm" 2>/dev/null | tr -d '\000' | iconv -f GBK -t UTF-8 2>/dev/null)
check "the help file's title" grep -qF "$title" <<<"$system"
check "the help file's language is Chinese (PRC)" grep -qiE '0x0?804|2052' <<<"$system"

# 帮助 in the running program.
if [ ! -f "$exe" ] || [ ! -f "$dll" ]; then
    echo "FAIL 帮助 opens the help file: program not built"
    exit 0
fi
bash "$register" "$WINEPREFIX" "$dll" >/dev/null 2>&1
empty_kept_folder
"$WINE" "$exe" >/dev/null 2>&1 &
pid=$!
if driver wait-window "$caption" 30; then
    driver command "$caption" $IDM_SMART_IMPORT
    if driver wait-window 智能导入 15; then
        driver command 智能导入 $IDC_ADD_COMMAND5
        if driver wait-window "$title" 30; then
            echo "PASS 帮助 opens help.chm in the help viewer"
            sleep 3  # let the viewer draw its contents tree
            rm -f "$shot"
            import -window root -display "$DISPLAY" "$shot"
            check "help viewer screenshot written" test -s "$shot"
            driver close "$title"
        else
            echo "FAIL 帮助 opens help.chm in the help viewer: no window titled $title"
        fi
    else
        echo "FAIL 帮助 opens the help file: no smart-import window"
    fi
    driver close "$caption"
    wait_exit $pid 15 || kill $pid 2>/dev/null
else
    echo "FAIL 帮助 opens the help file: the main window did not open"
    kill $pid 2>/dev/null
fi
"$WINE" taskkill /IM hh.exe >/dev/null 2>&1
bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
