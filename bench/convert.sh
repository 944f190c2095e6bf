#!/usr/bin/env bash
# Full smart recognition over a generated 64 MB page source with about
# 200,000 links of the three built-in shapes, against GNU grep -o with the
# equivalent pattern of each built-in template over the same file, in one run.
# Usage: bench/convert.sh [MB] [LINKS]   (after scripts/build native)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
mb=${1:-64}
links=${2:-200000}
bench=$BUILD/native/bench/convert_bench
cli=$BUILD/native/cli/tesmora-cli
file=$BUILD/bench/page-$mb-$links.htm
mkdir -p "$BUILD/bench"
[ -f "$file" ] || "$bench" --make-page "$file" "$mb" "$links"
size=$(stat -c %s "$file")
cat "$file" >/dev/null  # into the page cache, for every contender alike

# Best of three runs of a command line: wall-clock time into MS and processor
# time (user + system, all its processes) into CPU, both in ms, and its count
# of output lines into COUNT. Processor time is the steadier figure on a
# shared machine. The output goes through wc, since grep stops at the first
# match when it writes to /dev/null.
best_ms() {
    local times wall cpu
    MS=999999
    CPU=999999
    for _ in 1 2 3; do
        times=$( { TIMEFORMAT='%3R %3U %3S'; time bash -c "$1" | wc -l >"$BUILD/bench/count"; } 2>&1 )
        read -r wall user sys <<<"$times"
        wall=$(awk "BEGIN { printf \"%d\", $wall * 1000 }")
        cpu=$(awk "BEGIN { printf \"%d\", ($user + $sys) * 1000 }")
        if [ "$wall" -lt $MS ]; then MS=$wall; fi
        if [ "$cpu" -lt $CPU ]; then CPU=$cpu; fi
    done
    COUNT=$(cat "$BUILD/bench/count")
}

# grep is line by line, so the captures cannot run across lines as the
# templates' can; within a line each pattern finds what its template finds.
CR=$'\r'
patterns=(
    'http://[^/]*/[^/]*/[^/]*/[^/]*/'
    "http://[^/]*/[^/]*/[^/]*/[^$CR]*$CR\$"
    'qvod://[^|]*|[^|]*|[^|]*|'
)
templates=('http://[*]/[A]/[B]/[C]/' 'http://[*]/[A]/[B]/[C][CL]' 'qvod://[A]|[B]|[C]|')

echo "file: $file ($size bytes)"
echo "                                         wall ms   cpu ms   lines"
grep_ms=0
grep_cpu=0
for i in 0 1 2; do
    best_ms "LC_ALL=C grep -ao '${patterns[$i]}' '$file'"
    grep_ms=$((grep_ms + MS))
    grep_cpu=$((grep_cpu + CPU))
    printf '%-40s %8d %8d %7d matches\n' "grep -o for ${templates[$i]}" "$MS" "$CPU" "$COUNT"
done
printf '%-40s %8d %8d\n' "grep -o, the three patterns" "$grep_ms" "$grep_cpu"
for i in 0 1 2; do
    best_ms "'$cli' convert '$file' '${templates[$i]}'"
    printf '%-40s %8d %8d %7d entries, no filter\n' "convert ${templates[$i]}" "$MS" "$CPU" "$COUNT"
done
best_ms "'$cli' convert '$file' --smart"
printf '%-40s %8d %8d %7d entries (read, decode, three passes, filter, print)\n' \
    "convert --smart" "$MS" "$CPU" "$COUNT"
TESMORA_BENCH_FILE=$file "$bench" --benchmark_counters_tabular=true
