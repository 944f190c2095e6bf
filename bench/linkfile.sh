#!/usr/bin/env bash
# Link-file reading speed and memory against grep on the same file, in one
# run: tesmora-cli import from the file and from a pipe (each byte read once,
# the rows printed) against grep printing the same lines, and the reader
# filling the list model and alone, with the SSE2 line and escape searches and with
# the scalar ones of a processor without SSE2. Usage: bench/linkfile.sh
# [LINES]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
JOBS=${JOBS:-2} "$ROOT/scripts/build" native >&2
lines=${1:-1000000}
file=$(bench_linkfile "$lines")
size=$(stat -c %s "$file")
cli=$BUILD/native/cli/tesmora-cli
cat "$file" >/dev/null  # into the page cache, for every contender alike

# Best of five wall times in ms of a shell command (two processors shared
# with whatever else runs make single times vary by a third), and the peak
# memory in KB of the last run's largest process.
best_ms=0 peak_kb=0
measure() {
    local t start
    best_ms=999999
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        peak_kb=$(/usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1)
        t=$(( ($(date +%s%N) - start) / 1000000 ))
        if [ $t -lt $best_ms ]; then best_ms=$t; fi
    done
}

echo "file: $file ($((size / 1000000)) MB, $lines lines)"
# grep's output goes to a pipe: GNU grep stops at the first match when its
# output is /dev/null. tesmora-cli writes every row whatever its output is.
measure "LC_ALL=C grep -a '^qvod://.*|.*|' '$file' | cat >/dev/null"
grep_ms=$best_ms
echo "grep -a (printing the lines): ${grep_ms} ms, $(( size / 1000 / (grep_ms > 0 ? grep_ms : 1) )) MB/s"
measure "'$cli' import '$file' >/dev/null"
echo "tesmora-cli import FILE: ${best_ms} ms ($(awk "BEGIN{printf \"%.2f\", $best_ms / ($grep_ms > 0 ? $grep_ms : 1)}")x grep), $(( size / 1000 / (best_ms > 0 ? best_ms : 1) )) MB/s, peak $((peak_kb / 1024)) MB"
measure "cat '$file' | '$cli' import - >/dev/null"
echo "cat FILE | tesmora-cli import -: ${best_ms} ms ($(awk "BEGIN{printf \"%.2f\", $best_ms / ($grep_ms > 0 ? $grep_ms : 1)}")x grep), peak $((peak_kb / 1024)) MB"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
TESMORA_BENCH_FILE=$file "$BUILD/native/bench/linkfile_bench" --benchmark_counters_tabular=true \
    --benchmark_out="$out" --benchmark_out_format=json
# The scalar line and escape searches, which the 32-bit build takes on a
# processor without SSE2, beside the SSE2 ones on the same file.
python3 - "$out" <<'EOF'
import json, sys
runs = {b["name"].split("/")[0]: b["cpu_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
for name, what in (("ReadLinkFileIntoModel", "the reader filling the list"),
                   ("ReadLinkFile", "the reader alone"),
                   ("EscapeSearch", "the escape search of every line")):
    sse2, scalar = runs["BM_" + name], runs["BM_" + name + "_Scalar"]
    print(f"{what}: SSE2 {sse2:.1f} ms, scalar {scalar:.1f} ms of processor time ({scalar / sse2:.2f}x SSE2)")
EOF
