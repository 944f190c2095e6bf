#!/usr/bin/env bash
# Smart import against grep and iconv on the same generated files, in one run:
#   1. decoding GBK (in memory) beside iconv -f GBK -t UTF-8 on the same file,
#      on an ASCII-heavy page and on dense Chinese prose;
#   2. the three passes of full recognition beside one memchr count of "/"
#      over the same decoded text;
#   3. tesmora-cli convert --full end to end, with its peak memory, beside GNU
#      grep -o with the three equivalent patterns, on a page of a Chinese site
#      (links with Chinese prose between them) in GBK and the same page in
#      UTF-8, and on the mostly ASCII page.
# The pages are generated here (sizes in MB; the Chinese page's size is that of
# its GBK form) and converted to GBK with iconv; nothing is stored.
# Usage: bench/convert.sh [MB] [LINKS]   (builds what it needs)
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
mb=${1:-64}
links=${2:-200000}
JOBS=${JOBS:-2} "$ROOT/scripts/build" native >&2
bench=$BUILD/native/bench/convert_bench
cli=$BUILD/native/cli/tesmora-cli
dir=$BUILD/bench
mkdir -p "$dir"

# Made again whenever the generator is newer than the file.
make_file() {  # FILE COMMAND...
    local file=$1
    shift
    if [ ! -s "$file" ] || [ "$bench" -nt "$file" ]; then "$@"; fi
}
ascii=$dir/page-$mb-$links.htm
ascii_gbk=$dir/page-$mb-$links.gbk.htm
zh=$dir/zh-$mb-$links.utf8.htm
zh_gbk=$dir/zh-$mb-$links.gbk.htm
prose_mb=$(( mb / 4 > 0 ? mb / 4 : 1 ))
prose=$dir/prose-$prose_mb.gbk.txt
make_file "$ascii" "$bench" --make-page "$ascii" "$mb" "$links" ascii
make_file "$ascii_gbk" sh -c "iconv -f UTF-8 -t GBK '$ascii' >'$ascii_gbk'"
make_file "$zh" "$bench" --make-page "$zh" "$mb" "$links" zh
make_file "$zh_gbk" sh -c "iconv -f UTF-8 -t GBK '$zh' >'$zh_gbk'"
make_file "$prose" sh -c "'$bench' --make-text '$dir/prose.utf8' $prose_mb && iconv -f UTF-8 -t GBK '$dir/prose.utf8' >'$prose' && rm -f '$dir/prose.utf8'"
for f in "$ascii" "$ascii_gbk" "$zh" "$zh_gbk" "$prose"; do cat "$f" >/dev/null; done  # into the page cache

size() { stat -c %s "$1"; }
# Share of bytes at or above 0x80.
high() { LC_ALL=C tr -d '\000-\177' <"$1" | wc -c; }
pct() { awk "BEGIN { printf \"%.0f%%\", 100 * $1 / $2 }"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / ($2 > 0 ? $2 : 1) }"; }

# Best of three runs of a command, its output into a file: wall-clock and
# processor time (user + system) in ms into MS and CPU, peak resident memory in
# KB into KB, output lines into COUNT. (grep stops at the first match when it
# writes to /dev/null, so the output goes to a file.)
best() {
    local wall user sys rss ms cpu
    MS=999999 CPU=999999 KB=0
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %U %S %M' -o "$dir/time" "$@" >"$dir/out"
        read -r wall user sys rss <"$dir/time"
        ms=$(awk "BEGIN { printf \"%d\", $wall * 1000 }")
        cpu=$(awk "BEGIN { printf \"%d\", ($user + $sys) * 1000 }")
        if [ "$ms" -lt "$MS" ]; then MS=$ms; fi
        if [ "$cpu" -lt "$CPU" ]; then CPU=$cpu; fi
        if [ "$rss" -gt "$KB" ]; then KB=$rss; fi
    done
    COUNT=$(wc -l <"$dir/out")
}

echo "files:"
for f in "$ascii" "$ascii_gbk" "$zh" "$zh_gbk" "$prose"; do
    printf '  %-60s %10d bytes, %s at or above 0x80\n' "$f" "$(size "$f")" "$(pct "$(high "$f")" "$(size "$f")")"
done

echo
echo "1. decoding GBK: tesmora in memory beside iconv -f GBK -t UTF-8 (file to file)"
printf '  %-28s %10s %10s %12s %10s %8s\n' file "iconv ms" "MB/s" "tesmora ms" "MB/s" "ratio"
for f in "$ascii_gbk" "$zh_gbk" "$prose"; do
    best iconv -f GBK -t UTF-8 "$f"
    iconv_ms=$MS
    read -r _ ms _ rate _ <<<"$("$bench" --decode "$f" 936)"
    printf '  %-28s %10d %10.0f %12.1f %10d %8s\n' "$(basename "$f")" "$iconv_ms" \
        "$(awk "BEGIN { print $(size "$f") / 1000 / ($iconv_ms > 0 ? $iconv_ms : 1) }")" "$ms" "$rate" "$(ratio "$ms" "$iconv_ms")"
done
echo "  (ratio: tesmora's time over iconv's; goal: 1 GB/s on the ASCII-heavy page, 300 MB/s on prose)"

echo
echo "2. the three passes of full recognition beside one memchr count of \"/\" over the same text:"
echo "   the engine's own work (searches, records, filters), and the same adding to the list model"
printf '  %-28s %9s %9s %9s %8s %9s %9s %8s\n' file "memchr ms" "slashes" "engine ms" "ratio" "list ms" "entries" "ratio"
for f in "$ascii" "$zh_gbk"; do
    read -r _ memchr_ms _ slashes _ _ engine_ms _ _ _ _ list_ms _ entries _ <<<"$("$bench" --search "$f")"
    printf '  %-28s %9.1f %9d %9.1f %8s %9.1f %9d %8s\n' "$(basename "$f")" "$memchr_ms" "$slashes" "$engine_ms" \
        "$(ratio "$engine_ms" "$memchr_ms")" "$list_ms" "$entries" "$(ratio "$list_ms" "$memchr_ms")"
done
echo "  (ratio: the passes' time over memchr's; goal: at most 3)"

# grep is line by line, so the captures cannot run across lines as the
# templates' can; within a line each pattern finds what its template finds.
CR=$'\r'
patterns=(
    'http://[^/]*/[^/]*/[^/]*/[^/]*/'
    "http://[^/]*/[^/]*/[^/]*/[^$CR]*$CR\$"
    'qvod://[^|]*|[^|]*|[^|]*|'
)
echo
echo "3. end to end: tesmora-cli convert --full beside grep -o for the three patterns (three runs)"
printf '  %-28s %9s %9s %9s %9s %9s %8s %8s %10s\n' file "grep ms" "cpu ms" "cli ms" "cpu ms" "peak MB" \
    "/page" "ratio" "entries"
for f in "$zh_gbk" "$zh" "$ascii"; do
    grep_ms=0 grep_cpu=0
    for p in "${patterns[@]}"; do
        best env LC_ALL=C grep -ao "$p" "$f"
        grep_ms=$((grep_ms + MS))
        grep_cpu=$((grep_cpu + CPU))
    done
    best "$cli" convert --full "$f"
    printf '  %-28s %9d %9d %9d %9d %9.1f %8s %8s %10d\n' "$(basename "$f")" "$grep_ms" "$grep_cpu" "$MS" \
        "$CPU" "$(awk "BEGIN { print $KB / 1024 }")" "$(ratio "$((KB * 1024))" "$(size "$f")")" \
        "$(ratio "$MS" "$grep_ms")" "$COUNT"
done
echo "  (ratio: the cli's wall-clock time over grep's; goal: at most 0.5, peak memory at most 1.5 pages)"
