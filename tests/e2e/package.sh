#!/usr/bin/env bash
# The Windows package as a user gets it. scripts/package builds one zip, the
# 32-bit one (the Qvod player's control loads only into a 32-bit process):
# it holds exactly the stripped 32-bit programs, large-address-aware, with
# their manifest, importing only DLLs of Windows itself, the help file, and
# the settings files and guide in the encodings Windows reads them in; the
# programs start on Windows XP SP3 (scripts/check_imports). The unpacked
# folder is copied into a fresh folder of the Wine prefix, and the
# main job runs from there with the stand-in player registered; its
# tesmora-cli.exe runs from there too. In the 32-bit lane of scripts/test
# (TESMORA_FLAVOUR=win32, under emulation) these are the package's own
# programs, and only that run is checked here; in the 64-bit Wine lanes the
# x86_64 programs of the same source take their places in the folder, after
# the package's layout is checked.
set -u
source "$(dirname "$0")/checks.bash"

version=$(sed -n 's/^project(Tesmora VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
caption="Tesmora V$version"
IDC_COMMAND2=201  # 下载, app/frmmain.h
dll=$BUILD/$FLAVOUR/tools/playersim/playersim.dll
register=$ROOT/tools/playersim/register.sh
work=$(mktemp -d)
# A folder with a Chinese name, as a user on a Chinese Windows may choose.
folder=$WINEPREFIX/drive_c/绿色软件
cleanup() {
    bash "$register" -u "$WINEPREFIX" "$dll" >/dev/null 2>&1
    rm -rf "$work" "$folder"
}
trap cleanup EXIT

out=$(bash "$ROOT/scripts/package" "$work/dist" 2>"$work/package.err"); status=$?
check_eq "scripts/package exits 0" 0 "$status"
[ "$status" = 0 ] || sed 's/^/  /' "$work/package.err" | tail -20
check_eq "scripts/package prints the one zip, the 32-bit one" "$work/dist/Tesmora-$version-win32.zip" "$out"
check_eq "no other package" "Tesmora-$version-win32.zip" "$(ls "$work/dist")"

# DLLs of Windows itself: in System32 of every Windows from XP SP3 on.
system_dlls=(advapi32.dll comctl32.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msimg32.dll winhttp.dll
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

name=Tesmora-$version-win32
zip=$work/dist/$name.zip
dir=$work/win32/$name
if [ ! -s "$zip" ]; then
    echo "FAIL zip: no $zip"
    exit 0
fi
mkdir -p "$work/win32"
( cd "$work/win32" && LC_ALL=C.UTF-8 cmake -E tar xf "$zip" )

# The layout of the package; the 32-bit lane only runs it.
check_layout() {
    check_eq "zip holds one folder with the programs, help file, settings and guide" \
        "$(printf '%s\n' "$name/" "$name/Setting.ini" "$name/help.chm" "$name/preinstall.dat" \
            "$name/tesmora-cli.exe" "$name/tesmora.exe" "$name/使用说明.txt" | LC_ALL=C sort)" \
        "$(LC_ALL=C.UTF-8 cmake -E tar tf "$zip" | LC_ALL=C sort)"
    flags=$(entry_flags "$zip" "$name/使用说明.txt")
    check "zip marks the Chinese file name as UTF-8" test $(( ${flags:-0} & 0x800 )) -ne 0

    # The programs: 32-bit (PE32, i386), large-address-aware, the window program
    # for the GUI subsystem and the command-line tool for the console, stripped,
    # importing only system DLLs; tesmora.exe carries its manifest.
    for exe in tesmora.exe tesmora-cli.exe; do
        f=$dir/$exe
        if [ ! -f "$f" ]; then
            echo "FAIL $exe: not in the package"
            continue
        fi
        header=$(LC_ALL=C i686-w64-mingw32-objdump -f "$f")
        check_eq "$exe is a pei-i386 program" "pei-i386" "$(sed -n 's/.*file format //p' <<<"$header")"
        check_eq "$exe is for i386" "i386" "$(sed -n 's/^architecture: \([^,]*\).*/\1/p' <<<"$header")"
        check_eq "$exe is stripped" "" "$(grep -oE 'HAS_SYMS|HAS_DEBUG' <<<"$header")"
        pe=$(LC_ALL=C i686-w64-mingw32-objdump -p "$f" | tr -d '\r')
        check_eq "$exe is PE32" "010b" "$(sed -n 's/^Magic\s*\([0-9a-f]*\).*/\1/p' <<<"$pe")"
        check "$exe is large-address-aware" grep -q 'large address aware' <<<"$pe"
        check "$exe is for 32-bit machines" grep -q '32 bit words' <<<"$pe"
        case $exe in
            tesmora.exe) subsystem='(Windows GUI)' ;;
            tesmora-cli.exe) subsystem='(Windows CUI)' ;;
        esac
        check_eq "$exe subsystem" "$subsystem" "$(sed -n 's/^Subsystem\s*[0-9a-f]*\s*//p' <<<"$pe")"
        imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$pe" | tr 'A-Z' 'a-z')
        check "$exe import table read" grep -qx kernel32.dll <<<"$imports"
        others=$(for d in $imports; do [[ " ${system_dlls[*]} " == *" $d "* ]] || echo "$d"; done)
        check_eq "$exe imports only system DLLs" "" "$others"
    done
    # Both programs start on Windows XP SP3: no import that the system's
    # DLLs lack there, and no later Windows asked for in their headers.
    xp=$("$ROOT/scripts/check_imports" "$dir/tesmora.exe" "$dir/tesmora-cli.exe" 2>&1); status=$?
    check_eq "tesmora.exe and tesmora-cli.exe import nothing Windows XP SP3 lacks" "0 " "$status $xp"
    # And the check finds a program that would not start there: one built
    # here that imports two functions of Vista and one that the headers do
    # not declare, loads a third of Vista when first called (as tesmora.exe
    # loads OLE and the web client), and asks for Vista in its header.
    printf '%s\n' '#define _WIN32_WINNT 0x0601' '#include <windows.h>' \
        '__declspec(dllimport) LONG WINAPI RtlGetVersion(void* info);' \
        'int main(void) { return (int)(GetTickCount() + GetTickCount64() + AddClipboardFormatListener(0) + RtlGetVersion(0) + RemoveClipboardFormatListener(0)); }' \
        >"$work/vista.c"
    printf '%s\n' 'LIBRARY user32.dll' 'EXPORTS' 'RemoveClipboardFormatListener@4' >"$work/delayed.def"
    if i686-w64-mingw32-dlltool --kill-at --input-def "$work/delayed.def" --dllname user32.dll \
            --output-delaylib "$work/libdelayed.a" 2>"$work/vista.err" &&
        i686-w64-mingw32-gcc-posix -O1 "$work/vista.c" -o "$work/vista.exe" -L"$work" -ldelayed -ldelayimp \
            -luser32 -lntdll -Wl,--major-subsystem-version,6,--minor-subsystem-version,0 2>>"$work/vista.err"; then
        xp=$("$ROOT/scripts/check_imports" "$work/vista.exe" 2>&1); status=$?
        found=$(printf '%s\n' \
            "vista.exe asks for Windows 6.0 in its Subsystem version: Windows XP is 5.1" \
            "vista.exe imports AddClipboardFormatListener from user32.dll, which the headers declare only for Vista and later" \
            "vista.exe imports GetTickCount64 from kernel32.dll, which the headers declare only for Vista and later" \
            "vista.exe imports RemoveClipboardFormatListener when first called, which the headers declare only for Vista and later" \
            "vista.exe imports RtlGetVersion from ntdll.dll, which none of the headers checked declares")
        check_eq "the XP check finds what Windows XP lacks" "1 $found" "$status $(LC_ALL=C sort <<<"$xp")"
    else
        echo "FAIL the XP check's program built: $(head -3 "$work/vista.err")"
    fi
    if [ -f "$dir/tesmora.exe" ]; then
        # The manifest's text is stored as it is in the program's resources.
        while IFS= read -r line; do
            check "tesmora.exe manifest: ${line:0:60}" grep -qaF "$line" "$dir/tesmora.exe"
        done < <(grep -E 'assemblyIdentity|requestedExecutionLevel|dpiAware' "$ROOT/app/tesmora.manifest" | sed 's/^ *//')
    fi

    # The help file is the one compiled from help/; its pages are checked by
    # help_file.sh.
    check "help.chm is the compiled help file" cmp -s "$BUILD/win32/app/help.chm" "$dir/help.chm"
    # Windows' INI reader reads the settings in the ANSI code page (GBK on a
    # Chinese Windows); Notepad reads the guide by its UTF-8 mark.
    for f in Setting.ini preinstall.dat; do
        check_eq "$f is the commented sample in GBK with CR LF" "$(crlf_source $f | od -c)" \
            "$(iconv -f GBK -t UTF-8 "$dir/$f" 2>/dev/null | od -c)"
    done
    check_eq "使用说明.txt is the guide in UTF-8 with its mark and CR LF" \
        "$( (printf '\xef\xbb\xbf'; crlf_source 使用说明.txt) | od -c)" "$(od -c <"$dir/使用说明.txt" 2>/dev/null)"
    for f in Setting.ini 使用说明.txt; do
        check "$f says it runs on 32- and 64-bit Windows" grep -q '在32位和64位Windows上都能运行' "$ROOT/package/$f"
    done
    check "使用说明.txt names the oldest Windows it runs on" grep -q '最早能在Windows XP SP3上运行' "$ROOT/package/使用说明.txt"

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
}
[ "$FLAVOUR" = win32 ] || check_layout

# The unpacked package in a fresh folder of the prefix, run from there; in
# the 64-bit lanes with the x86_64 programs of the same source in place of
# the 32-bit ones, which 64-bit Wine cannot start.
rm -rf "$folder"
mkdir -p "$folder"
app=$folder/$name
cp -r "$dir" "$app"
if [ "$FLAVOUR" = win64 ]; then
    x86_64-w64-mingw32-strip -o "$app/tesmora.exe" "$BUILD/win64/app/tesmora.exe"
    x86_64-w64-mingw32-strip -o "$app/tesmora-cli.exe" "$BUILD/win64/cli/tesmora-cli.exe"
fi
check "laid out in the prefix with the Chinese file names" test -s "$app/使用说明.txt"
cp "$ROOT/samples/links.txt" "$folder/links.txt"
winfolder='C:\绿色软件'
winapp="$winfolder\\$name"

check_eq "packaged tesmora-cli.exe imports the sample as the native tesmora-cli does" \
    "$("$BUILD/native/cli/tesmora-cli" import "$ROOT/samples/links.txt" | od -c)" \
    "$(cd "$app" && "$WINE" "$winapp\\tesmora-cli.exe" import "$winfolder\\links.txt" | od -c)"

if ! bash "$register" "$WINEPREFIX" "$dll" >/dev/null 2>&1; then
    echo "FAIL stand-in player registered"
    exit 0
fi
tasklog=$work/tasks.log
export TESMORA_PLAYERSIM_LOG
TESMORA_PLAYERSIM_LOG=$(winpath "$work")\\tasks.log
empty_kept_folder
( cd "$app" && exec "$WINE" "$winapp\\tesmora.exe" "$winfolder\\links.txt" ) >/dev/null 2>&1 &
pid=$!
if driver wait-window "$caption" 30; then
    echo "PASS packaged tesmora.exe shows its window"
    # A second start hands its command line to a copy already running and
    # ends: the window must be the one of the program started here.
    check_eq "the window is the packaged tesmora.exe's, run from its folder" "$winapp\\tesmora.exe" \
        "$(driver program "$caption")"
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
