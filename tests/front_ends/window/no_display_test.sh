#!/usr/bin/env bash
# Without a desktop the mode set fails: the run-time error report, the key
# wait when both handles are a terminal, exit code 5 (the error's number).
# Usage: no_display_test.sh KESTRA1 CASE
#   redirected    standard output to a file: the report's bytes, no key wait
#   terminal      in a pseudo-terminal without colour (TERM=dumb): the
#                 report, "Hit any key to return to system", one key, the
#                 terminal's modes as before
#   terminal-ctrl-c  the same, answered with Ctrl-C, which is a key like any
#                 other there and must not kill the program mid-wait
#   unreachable   DISPLAY names an X server that is not there: the same, and
#                 one line on standard error saying why no window opened
#   offscreen     SDL's invisible driver asked for by name counts as a display
#   missing-window  --window-id names no window on the X display: the report,
#                 after one line on standard error that says so
kestra1=$1
case_name=$2
source "$(dirname "$0")/xvfb_session.sh"

without_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
report='^\r\nIllegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$'

case "$case_name" in
  redirected | unreachable)
    if [ "$case_name" = unreachable ]; then
      without_display=(env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:65001)
    fi
    start_kestra1 "${without_display[@]}"
    wait_for_end 5
    [ "$kestra1_status" -eq 5 ] || fail "exit code $kestra1_status, not 5"
    LC_ALL=C grep -Pzq "$report" "$work/out" || fail "standard output is not the report"
    if [ "$case_name" = unreachable ]; then
      # SDL's own reason, on one line.
      [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^kestra1: no window on DISPLAY=:65001: .' "$work/err" ||
        fail "standard error does not say why in one line: $(head -c 300 "$work/err")"
    else
      [ ! -s "$work/err" ] || fail "something on standard error"
    fi
    ;;
  terminal | terminal-ctrl-c)
    answer=x
    [ "$case_name" = terminal-ctrl-c ] && answer=C-c
    # A terminal that can show colour would be the display instead.
    without_display+=(TERM=dumb)
    session="kestra1-test-$$"
    socket="$work/tmux.sock"
    tmux -S "$socket" new-session -d -s "$session" -x 100 -y 10 \
      "stty -g > '$work/modes-before'; ${without_display[*]} '$kestra1'; echo \$? > '$work/status'; stty -g > '$work/modes-after'; sleep 30"
    # The screen is matched from a string, never through a pipe into
    # grep -q: grep ends at the first match, and the echo still writing the
    # lines after it dies of SIGPIPE, which pipefail takes for no match.
    waited=0
    until screen=$(tmux -S "$socket" capture-pane -p -t "$session") &&
      grep -q 'Hit any key to return to system' <<<"$screen"; do
      waited=$((waited + 1))
      [ $waited -lt 400 ] || { echo "$screen" >&2; tmux -S "$socket" kill-server; fail "no key prompt"; }
      sleep 0.05
    done
    [ -e "$work/status" ] && { tmux -S "$socket" kill-server; fail "ended before the key"; }
    # Keys before the wait are flushed, not answered: the key goes once the
    # terminal is in the wait's raw mode (the flush follows at once), however
    # long the pause before it took on a loaded machine.
    tty=$(tmux -S "$socket" display-message -p -t "$session" '#{pane_tty}')
    waited=0
    until modes=$(stty -F "$tty" -a) && grep -q -- '-icanon' <<<"$modes"; do
      waited=$((waited + 1))
      [ $waited -lt 400 ] || { tmux -S "$socket" kill-server; fail "the terminal never went into the key wait"; }
      sleep 0.05
    done
    sleep 0.05
    tmux -S "$socket" send-keys -t "$session" "$answer"
    for _ in $(seq 400); do
      [ -s "$work/modes-after" ] && break
      sleep 0.05
    done
    tmux -S "$socket" kill-server
    [ -s "$work/modes-after" ] || fail "no end after the key"
    grep -Eq '^Illegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}$' <<<"$screen" ||
      fail "no report on the terminal: $screen"
    [ "$(cat "$work/status")" = 5 ] || fail "exit code $(cat "$work/status"), not 5"
    cmp -s "$work/modes-before" "$work/modes-after" || fail "the terminal's modes changed"
    ;;
  missing-window)
    start_xvfb
    kestra1_args=(--window-id 0x7ffffff)
    start_kestra1 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
    wait_for_end 5
    [ "$kestra1_status" -eq 5 ] || fail "exit code $kestra1_status, not 5"
    LC_ALL=C grep -Pzq "$report" "$work/out" || fail "standard output is not the report"
    [ "$(cat "$work/err")" = "kestra1: there is no window 0x7ffffff on the X display" ] ||
      fail "standard error is not the one line that tells why"
    ;;
  offscreen)
    start_kestra1 env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen
    # An invisible window shows nothing to wait for; the grace covers a
    # start under an emulator on a loaded machine, before the program owns
    # SIGTERM.
    expect_running_for 1.5
    kill -TERM "$kestra1_pid"
    wait_for_end 2
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
    [ ! -s "$work/out" ] || fail "kestra1 wrote to standard output"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS"
