#!/usr/bin/env bash
# Link-file reading speed and memory against grep on the same file, in one
# run. Usage: bench/linkfile.sh [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} "$ROOT/scripts/build" native >&2
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
size=$(stat -c %s "$file")
cat "$file" >/dev/null  # into the page cache, for both contenders alike

best=999999
for _ in 1 2 3; do
    start=$(date +%s%N)
    # Through a pipe: GNU grep stops at the first match when its output is
    # /dev/null.
    LC_ALL=C grep -c '^qvod://.*|.*|' "$file" | cat >/dev/null
    t=$(( ($(date +%s%N) - start) / 1000000 ))
    [ $t -lt $best ] && best=$t
done
echo "file: $file ($((size / 1000000)) MB, $lines lines)"
echo "grep -c: ${best} ms, $(( size / 1000 / (best > 0 ? best : 1) )) MB/s"
TESMORA_BENCH_FILE=$file "$BUILD/native/bench/linkfile_bench" --benchmark_counters_tabular=true
