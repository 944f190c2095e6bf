#!/usr/bin/env bash
# The list's order in the portable core, on ROWS rows of Chinese series names
# with episode numbers in digits and in numerals (a million by default),
# shuffled: each column's sort order, the name keys alone, a sort by name
# applied to the rows and its undo, half the rows moved to the top, and the
# size column's text of every row.
# Usage: bench/list_order.sh [ROWS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} TARGETS=list_order_bench "$ROOT/scripts/build" native >&2
TESMORA_ORDER_ROWS=${1:-1000000} "$BUILD/native/bench/list_order_bench" --benchmark_counters_tabular=true
