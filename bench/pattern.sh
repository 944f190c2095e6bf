#!/usr/bin/env bash
# Picking rows by pattern, as the 选择链接 window counts them after each key:
# each pattern compiled and matched against every row's name (or address) of
# a list of ROWS Chinese names (a million by default), wildcards and regular
# expressions, beside the window's goals (the count of a million rows within
# 0.3 s for a wildcard, 1 s for a regular expression); and one name of 8 MB.
# Usage: bench/pattern.sh [ROWS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} "$ROOT/scripts/build" native >&2
rows=${1:-1000000}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
TESMORA_BENCH_ROWS=$rows "$BUILD/native/bench/pattern_bench" --benchmark_counters_tabular=true \
    --benchmark_out="$out" --benchmark_out_format=json
python3 - "$out" "$rows" <<'PY'
import json, sys
rows = int(sys.argv[2])
print(f"\nper keystroke on {rows} rows (compiling and counting), as for a million rows:")
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name = b["name"].split("/")[0][3:]
    if name.startswith("LongName"):
        print(f"  {name:28} {b['real_time']:8.1f} ms for one name of 8 MB")
        continue
    goal = 300 if name.startswith("Wildcard") else 1000
    per_million = b["real_time"] * 1e6 / rows
    verdict = "within" if per_million <= goal else "OVER"
    print(f"  {name:28} {per_million:8.1f} ms  ({int(b['picked'])} picked; goal {goal} ms: {verdict})")
PY
