#!/usr/bin/env bash
# 打开网址 reading a list page and the pages it links to under Wine, from a
# server on 127.0.0.1 that the benchmark runs itself: the time with four
# requests at a time against the same pages read one after another, the
# window's longest wait for a message while it reads, and the memory at the
# peak against the text read.
# Usage: bench/linked_pages.sh [PAGES] [KB]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
pages=${1:-200}
kb=${2:-50}
prepare_wine_bench win64
start_bench_wine
"$WINE" "$BUILD/win64/bench/win/linked_pages.exe" "$pages" "$kb" | tr -d '\r'
