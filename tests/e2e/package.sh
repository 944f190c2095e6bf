#!/usr/bin/env bash
# The Windows packages as a user gets them. scripts/package builds both zips;
# each holds exactly the stripped programs for its processor, importing only
# DLLs of Windows itself, and the settings files and guide in the encodings
# Windows reads them in. The x86_64 one, unpacked into a fresh folder of the
# Wine prefix, starts from there with the stand-in player registered and runs
# the main job; its tesmora-cli.exe runs from there too.
set -u
source "$(dirname "$0")/checks.bash"

version=$(sed -n 's/^project(Tesmora VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
caption="Tesmora V$version"
IDC_COMMAND2=201  # 下载, app/frmmain.h
dll=$BUILD/win64/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
work=$(mktemp -d)
# A folder with a Chinese name, as a user on a Chinese Windows may choose.
folder=$WINEPREFIX/drive_c/绿色软件
cleanup() {
    bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
    rm -rf "$work" "$folder"
}
trap cleanup EXIT

out=$(bash "$ROOT/scripts/package" "$work/dist" 2>&1); status=$?
check_eq "scripts/package exits 0" 0 "$status"
check_eq "scripts/package names both zips" \
    "$(printf '%s\n' "$work/dist/Tesmora-$version-win64.zip" "$work/dist/Tesmora-$version-win32.zip")" \
    "$(printf '%s\n' "$out" | tail -2)"

# DLLs of Windows itself: in System32 of every Windows from 7 on.
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msimg32.dll
             msvcrt.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll)

# The general-purpose flags of the archive's central entry named $2.
entry_flags() {  # ZIP NAME
    local off len
    while read -r off; do
        len=$(od -An -tu2 --endian=little -j $((off + 28)) -N2 "$1" | tr -d ' ')
        if [ "$(dd if="$1" bs=1 skip=$((off + 46)) count="$len" 2>/dev/null)" == "$2" ]; then
            od -An -tu2 --endian=little -j $((off + 8)) -N2 "$1" | tr -d ' '
            return
        fi
    done < <(LC_ALL=C grep -obUaP 'PK\x01\x02' "$1" | cut -d: -f1)
}

# The text of package/$1 with CR LF line ends.
crlf_source() { sed 's/$/\r/' "$ROOT/package/$1"; }

for flavour in win64 win32; do
    case $flavour in
        win64) tools=x86_64-w64-mingw32 format=pei-x86-64 ;;
        win32) tools=i686-w64-mingw32 format=pei-i386 ;;
    esac
    name=Tesmora-$version-$flavour
    zip=$work/dist/$name.zip
    if [ ! -s "$zip" ]; then
        echo "FAIL $flavour: no $zip"
        continue
    fi
    check_eq "$flavour zip holds one folder with the programs, settings and guide" \
        "$(printf '%s\n' "$name/" "$name/Setting.ini" "$name/preinstall.dat" "$name/tesmora-cli.exe" \
            "$name/tesmora.exe" "$name/使用说明.txt" | LC_ALL=C sort)" \
        "$(LC_ALL=C.UTF-8 cmake -E tar tf "$zip" | LC_ALL=C sort)"
    flags=$(entry_flags "$zip" "$name/使用说明.txt")
    check "$flavour zip marks the Chinese file name as UTF-8" test $(( ${flags:-0} & 0x800 )) -ne 0

    unpacked=$work/$flavour
    mkdir -p "$unpacked"
    ( cd "$unpacked" && LC_ALL=C.UTF-8 cmake -E tar xf "$zip" )
    dir=$unpacked/$name
    for exe in tesmora.exe tesmora-cli.exe; do
        f=$dir/$exe
        if [ ! -f "$f" ]; then
            echo "FAIL $flavour $exe: not unpacked"
            continue
        fi
        header=$(LC_ALL=C "$tools-objdump" -f "$f")
        check_eq "$flavour $exe is a $format program" "$format" "$(sed -n 's/.*file format //p' <<<"$header")"
        check_eq "$flavour $exe is stripped" "" "$(grep -oE 'HAS_SYMS|HAS_DEBUG' <<<"$header")"
        imports=$(LC_ALL=C "$tools-objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r' | tr 'A-Z' 'a-z')
        check "$flavour $exe import table read" grep -qx kernel32.dll <<<"$imports"
        others=$(for d in $imports; do [[ " ${system_dlls[*]} " == *" $d "* ]] || echo "$d"; done)
        check_eq "$flavour $exe imports only system DLLs" "" "$others"
    done
    # Windows' INI reader reads the settings in the ANSI code page (GBK on a
    # Chinese Windows); Notepad reads the guide by its UTF-8 mark.
    for f in Setting.ini preinstall.dat; do
        check_eq "$flavour $f is the commented sample in GBK with CR LF" "$(crlf_source $f | od -c)" \
            "$(iconv -f GBK -t UTF-8 "$dir/$f" | od -c)"
    done
    check_eq "$flavour 使用说明.txt is the guide in UTF-8 with its mark and CR LF" \
        "$( (printf '\xef\xbb\xbf'; crlf_source 使用说明.txt) | od -c)" "$(od -c <"$dir/使用说明.txt")"
done

# Setting.ini shows every key the program reads from it, set to the default
# it has without the file, below a comment that names it.
ini=$ROOT/package/Setting.ini
keys=$(grep -rhoE 'ReadIniValue\("Setting", "[A-Za-z]+", [A-Za-z]*[Ss]ettingIni' \
    "$ROOT/app" "$ROOT/player" "$ROOT/platform" "$ROOT/import" "$ROOT/skin" | cut -d'"' -f4 | sort -u)
check "keys read from Setting.ini found in the sources" test -n "$keys"
for key in $keys; do
    check "Setting.ini shows $key below its comment" \
        awk -v k="$key" '$0 ~ "^; *" k "[^A-Za-z]" { c = 1 } c && index($0, k "=") == 1 { f = 1 } END { exit !f }' "$ini"
done
default_of() { sed -n "s/.*$1[^=]*= *\"\\([^\"]*\\)\".*/\\1/p" "$2"; }
check_eq "Setting.ini: HomePage is the built-in home page" \
    "$(default_of kDefaultHomePage "$ROOT/app/AppState.h")" "$(sed -n 's/^HomePage=//p' "$ini")"
check_eq "Setting.ini: PlayerDownloadPage is the built-in download page" \
    "$(default_of kDefaultPlayerDownloadPage "$ROOT/player/PlayerPresence.h")" "$(sed -n 's/^PlayerDownloadPage=//p' "$ini")"
check "Setting.ini: UnSkin keeps the skin on" test "$(sed -n 's/^UnSkin=//p' "$ini")" != 1
# preinstall.dat: one user preset, and the switch for the built-in ones shown
# but commented out.
pre=$ROOT/package/preinstall.dat
check_eq "preinstall.dat: the user preset" "$(printf '0=%s\n0cmd=%s' '每行一个qvod地址,结尾无竖线' 'qvod://[A]|[B]|[C][CL]')" \
    "$(sed -n '/^\[preinstall\]/,/^\[/p' "$pre" | grep -E '^[0-9]+(cmd)?=')"
check_eq "preinstall.dat: unloadpreinstall commented out in [Setting]" ";unloadpreinstall=1" \
    "$(sed -n '/^\[Setting\]/,/^\[/p' "$pre" | grep unloadpreinstall | grep -v '^; ')"

# The x86_64 package in a fresh folder of the prefix, run from there.
rm -rf "$folder"
mkdir -p "$folder"
( cd "$folder" && LC_ALL=C.UTF-8 cmake -E tar xf "$work/dist/Tesmora-$version-win64.zip" )
app=$folder/Tesmora-$version-win64
check "unpacked into the prefix with its Chinese file name" test -s "$app/使用说明.txt"
cp "$ROOT/samples/links.txt" "$folder/links.txt"
winfolder='C:\绿色软件'
winapp="$winfolder\\Tesmora-$version-win64"

check_eq "packaged tesmora-cli.exe imports the sample" \
    "$(printf '%s\n' 电影第1集.rmvb movie02.avi 高清版.mkv)" \
    "$(cd "$app" && "$WINE" "$winapp\\tesmora-cli.exe" import "$winfolder\\links.txt" | cut -f1)"

if ! bash "$register" "$WINEPREFIX" "$dll" >/dev/null 2>&1; then
    echo "FAIL stand-in player registered"
    exit 0
fi
tasklog=$work/tasks.log
export TESMORA_PLAYERSIM_LOG
TESMORA_PLAYERSIM_LOG=$(winpath "$work")\\tasks.log
( cd "$app" && exec "$WINE" "$winapp\\tesmora.exe" "$winfolder\\links.txt" ) >/dev/null 2>&1 &
pid=$!
if driver wait-window "$caption" 30; then
    echo "PASS packaged tesmora.exe shows its window"
    sleep 2  # the start-up check creates the player control after a second
    check_eq "rows of the link file" "$(printf '%s\n' 电影第1集.rmvb movie02.avi 高清版.mkv)" \
        "$(driver rows "$caption" | cut -f1)"
    driver command "$caption" $IDC_COMMAND2
    summary=$(driver box-text 提示 120)
    import -window root -display "$DISPLAY" "$TESMORA_RESULTS/package-main-job.png" 2>/dev/null
    check_eq "main job summary" "已完成任务，共成功2个,失败1个，请在qvod快播里点击全部接收,以完成后续下载。" "$summary"
    driver box-ok 提示
    check_eq "statuses of the rows" "$(printf '%s\n' 成功 成功 '失败(就绪)')" "$(driver rows "$caption" | cut -f3)"
    check_eq "the player received every ticked link" "$(cut -f2 < <("$BUILD/native/cli/tesmora-cli" import "$ROOT/samples/links.txt"))" \
        "$(tr -d '\r' <"$tasklog" 2>/dev/null | sed -n 's/^Url=//p')"
    driver close "$caption"
    if wait_exit $pid 15; then
        wait $pid; status=$?
        check_eq "packaged tesmora.exe ends with status 0" 0 "$status"
    else
        echo "FAIL packaged tesmora.exe ends when closed: still running"
        kill $pid 2>/dev/null
    fi
else
    echo "FAIL packaged tesmora.exe shows its window: no window"
    kill $pid 2>/dev/null
fi
