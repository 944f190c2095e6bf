#!/usr/bin/env bash
# Choosing among many rows in the portable core, on ROWS rows of Chinese
# names (a million by default, every tenth a copy of an earlier file): the
# 选择链接 window's count for a wildcard and a regular expression (goals 0.3 s
# and 1 s), 只勾选这些 and its undo, 删除重复项 and its undo (0.5 s each),
# 只选新链接 against a record of a million links (0.5 s), and the bytes one
# link taken adds to the record (under 100). The window itself under Wine:
# bench/select_window.sh.
# Usage: bench/choosing.sh [ROWS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} TARGETS=choosing_bench "$ROOT/scripts/build" native >&2
TESMORA_BENCH_ROWS=${1:-1000000} "$BUILD/native/bench/choosing_bench" --benchmark_counters_tabular=true
