# Shared by the scripts: where things are, and how to run Windows programs
# under Wine on a virtual display. Source it; do not run it.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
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

# Starts Xvfb on a free display and exports DISPLAY.
start_xvfb() {
    local n
    for n in $(seq 91 140); do
        if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then
            Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=:$n
            local i
            for i in $(seq 1 100); do
                if xdpyinfo -display :$n >/dev/null 2>&1; then return 0; fi
                if ! kill -0 $XVFB_PID 2>/dev/null; then break; fi
                sleep 0.1
            done
            kill $XVFB_PID 2>/dev/null || true
        fi
    done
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

# Starts a private prefix at $1 (a fresh copy of the template) with a
# persistent wineserver, so that Wine's background processes do not hold
# test pipes open, and warms it up.
start_wine() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    cp -a "$TEMPLATE_PREFIX" "$WINEPREFIX"
    "$WINESERVER" -p
    "$WINE" wineboot >/dev/null 2>&1 || true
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
