#!/usr/bin/env bash
# What a big web page costs in memory on its way through 打开网址 into the
# smart-import window's text box under Wine: the program's own memory for it
# (at the peak and once shown) against the page's text, and how much the
# process's working set grew. The page comes from a server on 127.0.0.1 that
# the benchmark runs itself.
# Usage: bench/fetch_memory.sh [MB]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
mb=${1:-64}
prepare_wine_bench win64
start_bench_wine
"$WINE" "$BUILD/win64/bench/win/fetch_memory.exe" "$mb" | tr -d '\r'
