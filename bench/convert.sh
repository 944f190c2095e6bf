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

# Best of three wall-clock runs of a command line into MS, and its count of
# output lines into COUNT; the output goes through wc, since grep stops at
# the first match when it writes to /dev/null.
best_ms() {
    local t start
    MS=999999
    for _ in 1 2 3; do
        start=$(date +%s%N)
        COUNT=$(bash -c "$1" | wc -l)
        t=$(( ($(date +%s%N) - start) / 1000000 ))
        if [ $t -lt $MS ]; then MS=$t; fi
    done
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
grep_total=0
for i in 0 1 2; do
    best_ms "LC_ALL=C grep -ao '${patterns[$i]}' '$file'"
    grep_total=$((grep_total + MS))
    printf 'grep -o for %-28s %6d ms %7d matches\n' "${templates[$i]}" "$MS" "$COUNT"
done
printf '%-40s %6d ms\n' "grep -o, the three patterns" "$grep_total"
for i in 0 1 2; do
    best_ms "'$cli' convert '$file' '${templates[$i]}'"
    printf 'tesmora-cli convert %-20s %6d ms %7d entries, no filter\n' "${templates[$i]}" "$MS" "$COUNT"
done
best_ms "'$cli' convert '$file' --smart"
printf '%-40s %6d ms %7d entries (read, decode, three passes, filter, print)\n' \
    "tesmora-cli convert --smart" "$MS" "$COUNT"
TESMORA_BENCH_FILE=$file "$bench" --benchmark_counters_tabular=true
