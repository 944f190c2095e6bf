#!/usr/bin/env bash
# Registers the stand-in player control in a private Wine prefix:
#   tools/playersim/register.sh PREFIX DLL       copy DLL into PREFIX and register it there
#   tools/playersim/register.sh -u PREFIX DLL    unregister it (the ProgID goes only while it is ours)
# The registry stores the DLL's path, so the DLL is copied into the prefix's
# drive_c (C:\tesmora-playersim\playersim.dll) and registered from there; its
# default task log is C:\tesmora-playersim\playersim-tasks.log. Uses $WINE
# (default /usr/lib/wine/wine64) and the prefix's wineserver, started if needed.
set -euo pipefail

unregister=0
if [ "${1:-}" = "-u" ]; then unregister=1; shift; fi
if [ $# -ne 2 ]; then
    echo "usage: $0 [-u] PREFIX DLL" >&2
    exit 64
fi
prefix=$1
dll=$2
WINE=${WINE:-/usr/lib/wine/wine64}
[ -f "$prefix/system.reg" ] || { echo "$prefix is no Wine prefix" >&2; exit 1; }
[ -f "$dll" ] || { echo "no such DLL: $dll" >&2; exit 1; }

dest=$prefix/drive_c/tesmora-playersim
mkdir -p "$dest"
cp -f "$dll" "$dest/playersim.dll"

flags=/s
[ $unregister = 1 ] && flags="/u /s"
# shellcheck disable=SC2086
WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} "$WINE" regsvr32 $flags 'C:\tesmora-playersim\playersim.dll'
