# Shared by the scripts: where things are, and how to run Windows programs
# under Wine on a virtual display. Source it; do not run it.

# The clone's real folder, links resolved: the build folders remember the
# paths they were configured with, and a clone reached through links (as the
# README check reaches it) must not configure and build everything again.
ROOT=$(cd -P "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TESMORA_BUILD:-$ROOT/build}
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
TEMPLATE_PREFIX=$BUILD/wine/template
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

# Makes the template prefix once (about 12 s); run prefixes are copies.
ensure_template_prefix() {
    if [ -f "$TEMPLATE_PREFIX/system.reg" ] && [ -f "$TEMPLATE_PREFIX/.tesmora-ready" ]; then return 0; fi
    rm -rf "$TEMPLATE_PREFIX"
    mkdir -p "$(dirname "$TEMPLATE_PREFIX")"
    WINEPREFIX=$TEMPLATE_PREFIX "$WINE" wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX=$TEMPLATE_PREFIX "$WINESERVER" -w
    [ -f "$TEMPLATE_PREFIX/system.reg" ] || { echo "wineboot did not create a prefix" >&2; return 1; }
    touch "$TEMPLATE_PREFIX/.tesmora-ready"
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

# Starts a private prefix at $1 (a fresh copy of the template) with a
# persistent wineserver, kept until stop_wine, so that Wine's background
# processes do not hold test pipes open and every program of the run meets
# the same booted prefix. wineboot returns once the prefix is booted (its
# services started); with a persistent server "wineserver -w" would wait for
# ever, so it is not used here. wineboot's own output is kept in
# build/wine/NAME.log, and a boot that fails stops the run there instead of
# failing its first program.
start_wine() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    cp -a "$TEMPLATE_PREFIX" "$WINEPREFIX"
    if [ -n "$XVFB_PID" ]; then unmanaged_windows "$WINEPREFIX"; fi
    "$WINESERVER" -p
    if ! "$WINE" wineboot >"$WINEPREFIX.log" 2>&1; then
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

# The generated link file of $1 lines for the benchmarks, made once (needs
# the native build); prints its path.
bench_linkfile() {
    local file=$BUILD/bench/links-$1.txt
    mkdir -p "$BUILD/bench"
    [ -f "$file" ] || "$BUILD/native/bench/make_linkfile" "$file" "$1" >&2
    echo "$file"
}
