#!/usr/bin/env bash
# tesmora-cli import on files holding every kind of line end, encoding and
# edge case, natively and as the Windows build under Wine: exactly the rows
# the rules give, from the file or from standard input, and the exit status
# that README.md states for each kind of mistake.
set -u
source "$(dirname "$0")/checks.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A GBK file with every acceptance case, CR LF / CR / LF ends and a name
# whose GBK trail byte is "|".
printf 'qvod://1|2|a.rmvb|\r\n\r\nhttp://www.example.com/\r\nqvod://3|4|b.avi|\r\nQVOD://1|2|a|\r\n qvod://1|2|a|\nqvod://1|2|\rqvod://1|2\rqvod://1|2|a|b|c\nqvod://5|6|\xb5\xe7\xd3\xb0\x81\x7c.rmvb|\r\nqvod://7|8|\xb5\xda1\xbc\xaf' > "$work/gbk.txt"
expected=$'a.rmvb\tqvod://1|2|a.rmvb|\nb.avi\tqvod://3|4|b.avi|\n\tqvod://1|2|\na\tqvod://1|2|a|b|c\n电影亅.rmvb\tqvod://5|6|电影亅.rmvb|\n第1集\tqvod://7|8|第1集'
# The same in UTF-8 with and without a mark, and in UTF-16 LE and BE.
iconv -f GBK -t UTF-8 "$work/gbk.txt" > "$work/utf8.txt"
{ printf '\xef\xbb\xbf'; cat "$work/utf8.txt"; } > "$work/utf8bom.txt"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$work/utf8.txt"; } > "$work/utf16le.txt"
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE "$work/utf8.txt"; } > "$work/utf16be.txt"

json_expected='[
  {"name": "a.rmvb", "address": "qvod://1|2|a.rmvb|"},
  {"name": "", "address": "qvod://1|2|"}
]'
printf 'qvod://1|2|a.rmvb|\n\nqvod://1|2|\n' > "$work/small.txt"

run_native() { "$BUILD/native/cli/tesmora-cli" "$@"; }
# The log, also from inside $(...).
exec 3>&1
# tesmora-cli ends with 0, 64, 66 or 74. Any other status means Wine did not
# run it to its end (it could not start the program, or the program died):
# then the command, the status and everything Wine printed go to the log, so
# a failing check says why. Standard error passes through as usual.
run_win() {
    local args=() a err status
    for a in "$@"; do
        if [[ "$a" == /* ]]; then args+=("Z:$(echo "$a" | sed 's#/#\\#g')"); else args+=("$a"); fi
    done
    err=$(mktemp)
    "$WINE" "$BUILD/win64/cli/tesmora-cli.exe" "${args[@]}" 2>"$err"
    status=$?
    cat "$err" >&2
    case $status in
        0 | 64 | 66 | 74) ;;
        *) { echo "# tesmora-cli.exe $* under Wine ended with $status; standard error:"
             sed 's/^/#   /' "$err"; } >&3 ;;
    esac
    rm -f "$err"
    return $status
}

# A tab and a backslash in a link line are escaped, so one row is one line.
printf 'qvod://1|2|a\tb\\c|\r\n' > "$work/escapes.txt"
escaped='a\tb\\c	qvod://1|2|a\tb\\c|'

for flavour in native win; do
    for f in gbk utf8 utf8bom utf16le utf16be; do
        check_eq "$flavour import $f" "$expected" "$(run_$flavour import "$work/$f.txt")"
        check_eq "$flavour import $f from standard input" "$expected" "$(run_$flavour import - < "$work/$f.txt")"
    done
    check_eq "$flavour import --json" "$json_expected" "$(run_$flavour import "$work/small.txt" --json)"
    check_eq "$flavour import escapes tab and backslash" "$escaped" "$(run_$flavour import < "$work/escapes.txt")"
    err=$(run_$flavour import "$work/missing.txt" 2>&1 >/dev/null); status=$?
    check_eq "$flavour missing file exits 66" 66 "$status"
    check_eq "$flavour missing file says so on one line" 1 "$(printf '%s\n' "$err" | grep -c '^tesmora-cli: cannot open')"
    run_$flavour import "$work" >/dev/null 2>&1; status=$?
    check_eq "$flavour folder exits 66" 66 "$status"
    err=$(run_$flavour import --full "$work/small.txt" 2>&1 >/dev/null); status=$?
    check_eq "$flavour option of convert only exits 64" 64 "$status"
    check_eq "$flavour option of convert only says so on one line" 1 "$(printf '%s\n' "$err" | grep -c "^tesmora-cli: unknown option '--full'")"
    for cp in 500 1200 1201 65000; do
        err=$(run_$flavour import --codepage $cp "$work/small.txt" 2>&1 >/dev/null); status=$?
        check_eq "$flavour --codepage $cp (not ASCII-compatible) exits 64" 64 "$status"
        check_eq "$flavour --codepage $cp says so on one line" 1 "$(printf '%s\n' "$err" | grep -c "^tesmora-cli: code page $cp ")"
    done
    run_$flavour import "$work/small.txt" >/dev/full 2>/dev/null; status=$?
    check_eq "$flavour unwritable output exits 74" 74 "$status"
    out=$(run_$flavour --help 2>/dev/null); status=$?
    check_eq "$flavour --help exits 0" 0 "$status"
    check_eq "$flavour --help prints the usage" "usage: tesmora-cli import [--json] [--codepage N] [FILE | -]" "$(printf '%s\n' "$out" | head -1)"
done
# An explicit code page for files from elsewhere.
printf 'qvod://1|2|caf\xe9|\n' > "$work/latin.txt"
check_eq "native --codepage 1252" $'café\tqvod://1|2|café|' "$(run_native import "$work/latin.txt" --codepage 1252)"

# Every byte is read once, in order: a pipe, a FIFO and standard input give
# the rows the file gives, also for text whose encoding waits for a verdict
# (UTF-8 names valid as GBK, a GBK name valid as UTF-8) and for a file longer
# than the reader's pieces.
printf 'qvod://1|2|Am\xc3\xa9lie.avi|\r\nqvod://3|4|\xe6\xaf\x9b\xe6\xb3\xbd\xe4\xb8\x9cBD1280.rmvb|\r\n' > "$work/both-utf8.txt"
printf 'qvod://1|2|\xd0\xa1\xd1\xa7\xd0\xa3.rmvb|\r\n' > "$work/both-gbk.txt"
check_eq "native both-ways UTF-8 file" $'Amélie.avi\tqvod://1|2|Amélie.avi|\n毛泽东BD1280.rmvb\tqvod://3|4|毛泽东BD1280.rmvb|' "$(run_native import "$work/both-utf8.txt")"
check_eq "native both-ways GBK file" $'小学校.rmvb\tqvod://1|2|小学校.rmvb|' "$(run_native import "$work/both-gbk.txt")"
"$BUILD/native/bench/make_linkfile" "$work/long.txt" 30000 >/dev/null
mkfifo "$work/fifo"
for f in gbk utf8 utf8bom utf16le utf16be both-utf8 both-gbk long; do
    from_file=$(run_native import "$work/$f.txt"; echo "status $?")
    check_eq "native import <(cat $f)" "$from_file" "$(run_native import <(cat "$work/$f.txt"); echo "status $?")"
    check_eq "native cat $f | import /dev/stdin" "$from_file" "$(cat "$work/$f.txt" | run_native import /dev/stdin; echo "status $?")"
    cat "$work/$f.txt" > "$work/fifo" &
    check_eq "native import FIFO $f" "$from_file" "$(run_native import "$work/fifo"; echo "status $?")"
    wait
done

# A line pasted from a file in the other encoding is read in it, and
# standard error says how many there were; a file in one encoding says
# nothing.
printf 'qvod://1|2|\xb5\xe7\xd3\xb0|\r\nqvod://3|4|\xe6\x9d\xb1|\r\nqvod://5|6|\xe6\x9d\xb1.a|\r\n' > "$work/mixed.txt"
for flavour in native win; do
    check_eq "$flavour import of a GBK file with UTF-8 lines" $'电影\tqvod://1|2|电影|\n東\tqvod://3|4|東|\n東.a\tqvod://5|6|東.a|' "$(run_$flavour import "$work/mixed.txt" 2>/dev/null | tr -d '\r')"
    check_eq "$flavour import says how many lines it read as UTF-8" "tesmora-cli: 2 lines were read as UTF-8, the rest in code page 936" "$(run_$flavour import "$work/mixed.txt" 2>&1 >/dev/null | tr -d '\r')"
    check_eq "$flavour import of a file in one encoding says nothing" "" "$(run_$flavour import "$work/gbk.txt" 2>&1 >/dev/null)"
done

# Input larger than the memory the process may have is input that cannot be
# read: one line and status 66, not an abort. The limit (ulimit -v, 64 MB of
# address space) is far below a 100 MB page and a link line of 100 MB.
head -c 100000000 /dev/zero | tr '\0' 'a' > "$work/huge.htm"
{ printf 'qvod://1|2|'; head -c 100000000 /dev/zero | tr '\0' 'a'; printf '|\r\n'; } > "$work/huge-line.txt"
limited() { ( ulimit -v 65536; run_native "$@" ) 2>"$work/limited.err" >/dev/null; echo "status $?, $(wc -l <"$work/limited.err") line: $(cat "$work/limited.err")"; }
check_eq "native convert --full of a page larger than memory" "status 66, 1 line: tesmora-cli: not enough memory to read '$work/huge.htm'" "$(limited convert --full "$work/huge.htm")"
check_eq "native import of a link line larger than memory" "status 66, 1 line: tesmora-cli: not enough memory to read '$work/huge-line.txt'" "$(limited import "$work/huge-line.txt")"
check_eq "native import from standard input larger than memory" "status 66, 1 line: tesmora-cli: not enough memory to read standard input" "$(limited import - <"$work/huge-line.txt")"
rm -f "$work/huge.htm" "$work/huge-line.txt"
