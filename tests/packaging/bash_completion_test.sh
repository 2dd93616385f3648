#!/usr/bin/env bash
# The bash completion of both programs, loaded by bash-completion as an
# installed system loads it: every option each program's --help names is
# offered, and each option's value completes to what it takes.
# Usage: bash_completion_test.sh COMPLETION_DIR KESTRA1 KESTRA1_CAPTURE
set -uo pipefail
completions=$(cd "$1" && pwd) kestra1=$2 capture=$3
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "FAIL: $helpers is missing (the bash-completion package)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/here/stills" "$work/here/more"
touch "$work/here/a.mp4" "$work/here/b.webm" "$work/here/c.mkv" "$work/here/d.gif" \
  "$work/here/e.png" "$work/here/notes.txt"

# What completing LINE (the cursor at its end) offers, sorted, one a line:
# in a fresh bash, in the folder above, as an interactive shell would.
complete_line() { # LINE
  (cd "$work/here" && env -i HOME="$work" PATH="$PATH" bash --norc --noprofile -c '
    . "$1"
    . "$2/kestra1.bash"
    . "$2/kestra1-capture.bash"
    line=$3
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Split as readline does: at blanks, and with "=" a word of its own.
    read -r -a COMP_WORDS <<<"${line//=/ = }"
    [[ "$line" == *" " || "$line" == *"=" ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    registered=$(complete -p "${COMP_WORDS[0]}")
    function=${registered#*-F }
    function=${function%% *}
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$helpers" "$completions" "$1")
}

expect() { # LINE EXPECTED (one a line)
  local got
  got=$(complete_line "$1")
  [ "$got" = "$2" ] || fail "completing '$1' offers [$(echo $got)], not [$(echo $2)]"
}

# Every long option --help names (also those written beside their short
# form, as -h, --help), and nothing else, for the start of an option.
for program in kestra1 kestra1-capture; do
  binary=$kestra1
  [ "$program" = kestra1-capture ] && binary=$capture
  help_options=$("$binary" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)
  [ -n "$help_options" ] || fail "$program --help names no option"
  expect "$program --" "$help_options"
done

expect "kestra1-capture --fr" "--frames"
expect "kestra1-capture --png " "$(printf '%s\n' more stills)"
expect "kestra1-capture --png=st" "stills"
expect "kestra1-capture --frames 1-2 --video " "$(printf '%s\n' a.mp4 b.webm c.mkv more stills)"
expect "kestra1-capture --gif " "$(printf '%s\n' d.gif more stills)"
expect "kestra1-capture --apng=" "$(printf '%s\n' e.png more stills)"
expect "kestra1-capture --jobs 1" "$(seq 1 "$(nproc)" | grep '^1' | sort)"
expect "kestra1-capture --crf " ""
expect "kestra1 --window-id " ""
expect "kestra1 --output " ""
expect "kestra1 --f" "$(printf '%s\n' --fill --fit --full-pace --fullscreen)"
expect "kestra1 --in" "--integer"
expect "kestra1 --fulls" "--fullscreen"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
