#!/usr/bin/env bash
# README.md is the contract: every command line it shows in a console block
# (a line beginning with "$ ") is run exactly as written, from the top of a
# clone whose build folder is this run's, without a display, and must print
# the lines shown below it, its standard error included. In those lines "..."
# stands for any text, and a line of its own "..." for any number of lines.
set -u
source "$(dirname "$0")/checks.bash"

readme=$ROOT/README.md
# The clone as a person has it: every top-level entry of the working tree,
# with build/ being this run's build folder. The scripts resolve the links
# to the clone itself, so they build nothing again and a package goes to the
# clone's dist/.
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
for entry in "$ROOT"/* "$ROOT"/.[!.]*; do
    [ -e "$entry" ] || continue
    case $(basename "$entry") in build | dist | .git) continue ;; esac
    ln -s "$entry" "$sandbox/$(basename "$entry")"
done
ln -s "$BUILD" "$sandbox/build"

# An expected line as a shell pattern: the pattern characters stand for
# themselves, "..." for any text.
pattern() {
    local p=$1
    p=${p//\\/\\\\}
    p=${p//\*/\\*}
    p=${p//\?/\\?}
    p=${p//\[/\\[}
    p=${p//\]/\\]}
    REPLY=${p//.../*}
}

# True when OUT[j...] matches EXP[i...].
matches() {  # i j
    local i=$1 j=$2 k
    if [ "$i" -eq ${#EXP[@]} ]; then [ "$j" -eq ${#OUT[@]} ]; return; fi
    if [ "${EXP[$i]}" == "..." ]; then
        for ((k = j; k <= ${#OUT[@]}; k++)); do matches $((i + 1)) "$k" && return 0; done
        return 1
    fi
    [ "$j" -lt ${#OUT[@]} ] || return 1
    pattern "${EXP[$i]}"
    # shellcheck disable=SC2053
    [[ "${OUT[$j]}" == $REPLY ]] && matches $((i + 1)) $((j + 1))
}

# Drops the empty lines at the end of the array named $1.
trim() {
    local -n lines=$1
    while [ ${#lines[@]} -gt 0 ] && [ -z "${lines[-1]}" ]; do unset 'lines[-1]'; done
}

run_one() {  # command, expected lines in EXP
    local cmd=$1 status
    local out=$sandbox/.out
    ( cd "$sandbox" && env -u DISPLAY -u WINEPREFIX -u TESMORA_BUILD timeout 900 bash -c "$cmd" ) >"$out" 2>&1
    status=$?
    # A CR at the end of a line shows nothing on a terminal, so the README
    # cannot show it either.
    mapfile -t OUT < <(sed 's/\r$//' "$out")
    trim OUT
    trim EXP
    if [ $status -eq 124 ]; then
        echo "FAIL README: $cmd: still running after 900 s"
    elif matches 0 0; then
        echo "PASS README: $cmd"
    else
        echo "FAIL README: $cmd: its output differs from README.md (exit status $status; see the log)"
        echo "--- README.md shows:"
        printf '    %s\n' "${EXP[@]}"
        echo "--- the command printed:"
        printf '    %s\n' "${OUT[@]}"
    fi
}

commands=0
in_console=0
cmd=
EXP=()
while IFS= read -r line || [ -n "$line" ]; do
    if [ $in_console = 0 ]; then
        [[ "$line" == '```console' ]] && in_console=1
        continue
    fi
    if [[ "$line" == '```' || "$line" == '$ '* ]]; then
        if [ -n "$cmd" ]; then
            run_one "$cmd"
            commands=$((commands + 1))
        fi
        cmd=
        EXP=()
        if [[ "$line" == '```' ]]; then in_console=0; else cmd=${line#\$ }; fi
    elif [ -n "$cmd" ]; then
        EXP+=("$line")
    fi
done <"$readme"
[ $in_console = 0 ] || echo "FAIL README: a console block is never closed"
# Every benchmark script is listed, with its arguments.
for script in "$ROOT"/bench/*.sh; do
    name=bench/$(basename "$script")
    if grep -q "^- \`$name[ \`]" "$readme"; then echo "PASS README lists $name"; else echo "FAIL README lists $name: missing"; fi
done
[ $commands -gt 0 ] || echo "FAIL README: shows no command line"
