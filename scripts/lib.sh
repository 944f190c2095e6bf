# Shared by the scripts: where things are, and how to run Windows programs
# under Wine on a virtual display. Source it; do not run it.

# The clone's real folder, links resolved: the build folders remember the
# paths they were configured with, and a clone reached through links (as the
# README check reaches it) must not configure and build everything again.
ROOT=$(cd -P "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TESMORA_BUILD:-$ROOT/build}
WINE64=/usr/lib/wine/wine64
WINE=$WINE64
WINESERVER=/usr/lib/wine/wineserver
TEMPLATE_PREFIX=$BUILD/wine/template
# The 32-bit side: 32-bit Wine's loader, run by the emulator (see run32).
WINE32=/usr/lib/wine/wine
QEMU_I386=$BUILD/qemu/qemu-i386
TEMPLATE_PREFIX32=$BUILD/wine/template32
export WINEDEBUG=-all
# No prompts for the .NET and HTML engines Wine would offer to download.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8
if [ -d "$BUILD/locale/zh_CN.UTF-8" ]; then export LOCPATH=$BUILD/locale; fi

XVFB_PID=

# Starts Xvfb on a free display and exports DISPLAY. Xvfb chooses the number
# itself (-displayfd) and writes it once it accepts clients, so runs that
# start side by side, here or in another clone, never pick the same one.
start_xvfb() {
    local out i n
    out=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out" >/dev/null 2>&1 &
    XVFB_PID=$!
    for i in $(seq 1 100); do
        n=$(head -1 "$out")
        if [ -n "$n" ]; then
            rm -f "$out"
            export DISPLAY=:$n
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$out"
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    echo "could not start Xvfb" >&2
    return 1
}

stop_xvfb() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}

# Makes a template prefix once (about 12 s); run prefixes are copies. The
# 64-bit one by default; with TEMPLATE_PREFIX32, inside run32, the WoW64
# prefix of the 32-bit lane (its syswow64 filled by 32-bit Wine, about 45 s).
ensure_template_prefix() {  # [TEMPLATE]
    local template=${1:-$TEMPLATE_PREFIX}
    if [ ! -f "$template/system.reg" ] || [ ! -f "$template/.tesmora-ready" ]; then
        rm -rf "$template"
        mkdir -p "$(dirname "$template")"
        WINEPREFIX=$template "$WINE64" wineboot -i >/dev/null 2>&1 || true
        WINEPREFIX=$template "$WINESERVER" -w
        [ -f "$template/system.reg" ] || { echo "wineboot did not create a prefix" >&2; return 1; }
        touch "$template/.tesmora-ready"
    fi
    wine_fonts_in_prefix "$template"
}

# Wine's own Marlett (the caption buttons' glyphs) and Tahoma stand-ins, of
# fonts-wine, copied into the prefix's Fonts folder, where Wine finds them:
# Debian's Wine 8 never opens them where fonts-wine puts them,
# /usr/share/wine/fonts (its data folder, which it reaches as
# /usr/lib/wine/../../share/wine), and without Marlett the caption buttons
# read 0, 1 and r. Done for a template made before too.
wine_fonts_in_prefix() {  # PREFIX
    local fonts=$1/drive_c/windows/Fonts f
    mkdir -p "$fonts"
    for f in marlett.ttf tahoma.ttf tahomabd.ttf; do
        [ -f "/usr/share/wine/fonts/$f" ] && [ ! -f "$fonts/$f" ] && cp "/usr/share/wine/fonts/$f" "$fonts/"
    done
    return 0
}

# Runs a command where i386 programs start: this kernel refuses 32-bit code
# (even a 64-bit process switching to the 32-bit code segment faults), so
# they run under qemu-i386, registered with binfmt_misc because Wine starts
# itself again by exec. The registration is private: the kernel gives each
# user namespace its own binfmt_misc, mounted here in a namespace of the
# command's own, so nothing outside changes. The F flag opens the emulator
# once, at registration, so it runs whatever the command's mounts are.
# Fails, saying why on standard error, where the kernel cannot do it.
run32() {
    [ -x "$QEMU_I386" ] || { echo "no $QEMU_I386 (scripts/setup fetches it)" >&2; return 1; }
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    unshare --user --map-root-user --mount sh -c '
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 125
        printf "%s" "$0" >/proc/sys/fs/binfmt_misc/register || exit 125
        exec "$@"' ":qemu-i386:M::$magic:$mask:$QEMU_I386:F" "$@"
}

# Whether run32 works here; the reason on standard error when not.
can_run32() {
    local out
    out=$(run32 /usr/lib/wine/wine --version 2>&1) && [[ $out == wine-* ]] && return 0
    echo "${out:-no output}" | tail -1 >&2
    return 1
}

# Windows that Wine hands to a window manager wait, when they are hidden or
# closed, for the manager to mark them withdrawn (WM_STATE), and give up only
# after two seconds. Our own Xvfb runs no window manager, so nobody answers
# and every window that closes costs those two seconds. Marking the prefix's
# windows unmanaged (X11 Driver\Managed=N) makes Wine place and draw them
# itself, as Windows does; it is written into the registry file before the
# prefix's server starts. Only for a display without a manager: on a person's
# desktop the windows stay the manager's.
unmanaged_windows() {  # prefix
    local reg=$1/user.reg
    grep -q '^"Managed"="N"' "$reg" 2>/dev/null && return 0
    printf '\n[Software\\\\Wine\\\\X11 Driver] %s\n"Managed"="N"\n' "$(date +%s)" >>"$reg"
}

# Starts a private prefix at $1 (a fresh copy of the template $2, by default
# the 64-bit one) with a persistent wineserver, kept until stop_wine, so that
# Wine's background processes do not hold test pipes open and every program
# of the run meets the same booted prefix. wineboot returns once the prefix
# is booted (its services started); with a persistent server "wineserver -w"
# would wait for ever, so it is not used here. wineboot's own output is kept
# in build/wine/NAME.log, and a boot that fails stops the run there instead
# of failing its first program. The boot is 64-bit Wine's in either prefix:
# the 32-bit programs of a WoW64 prefix share its server.
start_wine() {  # PREFIX [TEMPLATE]
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    cp -a "${2:-$TEMPLATE_PREFIX}" "$WINEPREFIX"
    if [ -n "$XVFB_PID" ]; then unmanaged_windows "$WINEPREFIX"; fi
    "$WINESERVER" -p
    if ! "$WINE64" wineboot >"$WINEPREFIX.log" 2>&1; then
        echo "wineboot failed in $WINEPREFIX (see $WINEPREFIX.log)" >&2
        return 1
    fi
}

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
    "$WINESERVER" -w 2>/dev/null || true
}

# The Windows form of a Unix path inside the prefix's Z: drive.
winpath() {
    printf 'Z:%s' "$(readlink -f "$1" | sed 's#/#\\#g')"
}

# For the benchmark scripts that run under Wine: what setup makes (the
# packages, the Chinese locale, the template prefix), then the flavours named.
prepare_wine_bench() {
    # Within scripts/test everything is built already.
    if [ -n "${TESMORA_BUILT:-}" ]; then return 0; fi
    "$ROOT/scripts/setup" >&2
    source "$ROOT/scripts/lib.sh"  # LOCPATH may have been made by setup
    JOBS=${JOBS:-2} "$ROOT/scripts/build" "$@" >&2
}

# A benchmark's Wine: a virtual display and a fresh prefix of its own, both
# gone when the script ends.
start_bench_wine() {
    ensure_template_prefix
    start_xvfb
    trap 'stop_wine; stop_xvfb' EXIT
    start_wine "$BUILD/wine/bench"
}

# The generated link file of $1 lines for the benchmarks, made once (needs
# the native build); prints its path.
bench_linkfile() {
    local file=$BUILD/bench/links-$1.txt
    mkdir -p "$BUILD/bench"
    [ -f "$file" ] || "$BUILD/native/bench/make_linkfile" "$file" "$1" >&2
    echo "$file"
}

# Outcomes of scripts/test and its lanes: each lane writes "pass N" or
# "fail TEXT" lines to its own tally file, $TALLY; the test command adds
# them up.
pass() { echo "pass ${1:-1}" >>"$TALLY"; }
fail() { echo "fail $1" >>"$TALLY"; }

# Counts one GoogleTest run from its XML report; a run that crashed before
# writing one counts as one failure.
count_gtest() {
    local name=$1 xml=$2 status=$3
    if [ ! -s "$xml" ]; then
        fail "$name (no report, exit $status)"
        return
    fi
    local head tests failures errors disabled skipped
    head=$(grep -m1 '<testsuites' "$xml")
    tests=$(sed -n 's/.* tests="\([0-9]*\)".*/\1/p' <<<"$head")
    failures=$(sed -n 's/.* failures="\([0-9]*\)".*/\1/p' <<<"$head")
    errors=$(sed -n 's/.* errors="\([0-9]*\)".*/\1/p' <<<"$head")
    disabled=$(sed -n 's/.* disabled="\([0-9]*\)".*/\1/p' <<<"$head")
    skipped=$(grep -c 'result="skipped"' "$xml" || true)
    local bad=$((failures + errors))
    pass $((tests - bad - disabled - skipped))
    if [ $bad -gt 0 ]; then
        fail "$name: $bad failed"
    elif [ "$status" != 0 ]; then
        fail "$name (exit $status after all tests passed)"
    fi
}

# Runs one GoogleTest program PROGRAM... from DIR, within LIMIT seconds,
# its report and output there as BASE.xml and BASE.log, and counts it under
# LABEL; one line to standard output. A Windows program (an .exe that Wine
# runs) is given its report's path in Windows form.
run_gtest() {  # LABEL DIR BASE LIMIT PROGRAM...
    local label=$1 dir=$2 base=$3 limit=$4 report arg status
    shift 4
    report=$dir/$base.xml
    for arg; do [[ $arg == *.exe ]] && report="$(winpath "$dir")\\$base.xml"; done
    ( cd "$dir" && timeout "$limit" "$@" --gtest_output="xml:$report" >"$dir/$base.log" 2>&1 )
    status=$?
    count_gtest "$label" "$dir/$base.xml" $status
    echo "   ${label##*/}: exit $status"
}

# Runs one end-to-end script of tests/e2e, which prints "PASS name" or
# "FAIL name: why" per check, with ROOT, BUILD, WINE, WINESERVER, WINEPREFIX,
# DISPLAY and TESMORA_RESULTS set and Wine's server running; its output goes
# to LOG, its checks to the tally, and one line to standard output.
run_e2e() {  # SCRIPT LOG
    local script=$1 log=$2 name status p f line
    name=$(basename "$script" .sh)
    ( export ROOT BUILD WINE WINESERVER; timeout 900 bash "$script" ) >"$log" 2>&1
    status=$?
    p=$(grep -c '^PASS ' "$log" || true)
    f=$(grep -c '^FAIL ' "$log" || true)
    pass "$p"
    if [ "$f" -gt 0 ]; then
        while IFS= read -r line; do fail "e2e/$name: ${line#FAIL }"; done < <(grep '^FAIL ' "$log")
    elif [ $status != 0 ] || [ "$p" -eq 0 ]; then
        fail "e2e/$name (exit $status, $p checks)"
    fi
    echo "   $name: $p passed, $f failed"
}

# Within scripts/test, the flavours are built in the background while the
# lanes run: wait_built waits until each flavour named is built, and fails
# at once when one of them failed to build; is_built asks without waiting.
# Elsewhere (TESMORA_BUILT_DIR unset) everything counts as built.
is_built() {  # FLAVOUR...
    local f
    [ -n "${TESMORA_BUILT_DIR:-}" ] || return 0
    for f; do [ -e "$TESMORA_BUILT_DIR/$f" ] || return 1; done
}
wait_built() {  # FLAVOUR...
    local f
    [ -n "${TESMORA_BUILT_DIR:-}" ] || return 0
    for f; do
        until [ -e "$TESMORA_BUILT_DIR/$f" ]; do
            [ -e "$TESMORA_BUILT_DIR/$f.failed" ] && return 1
            sleep 1
        done
    done
}
