# Checks for the end-to-end scripts: each prints "PASS name" or
# "FAIL name: why", which scripts/test counts.

# The Windows form of a Unix path inside the prefix's Z: drive, as
# scripts/lib.sh has it: functions do not reach these scripts through the
# environment.
winpath() {
    printf 'Z:%s' "$(readlink -f "$1" | sed 's#/#\\#g')"
}

# The Windows build a script runs: win64, or win32 where the 32-bit lane of
# scripts/test runs it (with WINE naming 32-bit Wine, in a WoW64 prefix).
FLAVOUR=${TESMORA_FLAVOUR:-win64}

# The test driver of the build (tools/driver), its output without CRs. It
# reads the list view of another process through that process's memory, so
# it is built for the same machine as the program it drives.
driver() { "$WINE" "$BUILD/$FLAVOUR/tools/driver/tesmora-driver.exe" "$@" | tr -d '\r'; }

# Waits up to $2 seconds for process $1 to end; fails if it is still running.
wait_exit() {  # pid seconds
    local i
    for i in $(seq 1 $(( $2 * 10 ))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    return 1
}

check_eq() {  # name expected actual
    if [ "$2" == "$3" ]; then
        echo "PASS $1"
    else
        echo "FAIL $1: expected [$2], got [$3]"
    fi
}

check() {  # name command...
    local name=$1; shift
    if "$@"; then echo "PASS $name"; else echo "FAIL $name: $* failed"; fi
}

# Waits up to $2 seconds (default 15) for a visible window whose title matches
# $1 and prints its X id.
wait_window() {
    local i id
    for i in $(seq 1 $(( ${2:-15} * 10 ))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.1
    done
    return 1
}

# The prefix user's kept list (%APPDATA%\Tesmora) removed: the scripts share
# one prefix, and each start of the program shows only what its script gives
# it.
empty_kept_folder() {
    rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Tesmora
}
