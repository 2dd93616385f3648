#!/usr/bin/env bash
# kestra1 answers --help and --version without touching a display, and
# leaves every other argument alone: the program takes none.
# Usage: kestra1_options_test.sh KESTRA1 VERSION
set -uo pipefail
kestra1=$1
version=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No desktop and no terminal: a program that tried to open a display would
# write its run-time error report instead of the answer.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u TERM timeout 10 "$kestra1" "$@" \
  </dev/null >"$work/out" 2>"$work/err"; }
report='Illegal function call in module KESTRA1  at address'

# arguments | what standard output must be (help, version or report)
while IFS='|' read -r arguments answer; do
  read -r -a argv <<<"$arguments"
  run "${argv[@]}"
  status=$?
  # The report is a failure end and says so with its error's number.
  expected_status=0
  [ "$answer" = report ] && expected_status=5
  [ "$status" -eq "$expected_status" ] || fail "kestra1 $arguments: exit code $status, not $expected_status"
  [ ! -s "$work/err" ] || fail "kestra1 $arguments: standard error: $(head -c 300 "$work/err")"
  case "$answer" in
    help)
      head -1 "$work/out" | grep -qx 'Usage: kestra1 \[--help | --version\]' ||
        fail "kestra1 $arguments: no usage line: $(head -1 "$work/out")"
      for topic in 'Hold Esc to end it' 'Alt+Enter or F11' 'a window' 'the terminal' \
        'run-time error report'; do
        grep -q "$topic" "$work/out" || fail "kestra1 $arguments: the usage does not tell '$topic'"
      done
      ;;
    version)
      [ "$(cat "$work/out")" = "kestra1 $version" ] ||
        fail "kestra1 $arguments: shows '$(cat "$work/out")', not 'kestra1 $version'"
      ;;
    report)
      grep -q "$report" "$work/out" ||
        fail "kestra1 $arguments: the program did not run: $(head -c 300 "$work/out")"
      ;;
  esac
  if [ "$answer" != report ] && grep -q "$report" "$work/out"; then
    fail "kestra1 $arguments: tried to open a display"
  fi
done <<CASES
--help|help
--version|version
--frames 1 --version|version
--version --help|version
-h|report
--fullscreen|report
CASES

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
