#!/usr/bin/env bash
# The ways the window program ends, and the ways it must not.
# Usage: window_end_test.sh KESTRA1 CLOSE_WINDOW CASE
#   esc            holding Esc ends it: exit code 0, nothing written
#   close          the window's close button ends it the same way
#   sigterm        SIGTERM ends it the same way
#   sighup         SIGHUP ends it the same way
#   interrupt      Ctrl-C and Ctrl-Break as keys, and SIGINT, leave it running
#   terminal       started from a terminal: the terminal's Ctrl-C leaves it
#                  running, and Esc leaves the terminal's modes as they were
kestra1=$1
close_window=$2
case_name=$3
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb

if [ "$case_name" = terminal ]; then
  session="kestra1-test-$$"
  socket="$work/tmux.sock"
  stop_tmux() { tmux -S "$socket" kill-server 2>/dev/null || true; }
  tmux -S "$socket" new-session -d -s "$session" -x 100 -y 10 \
    "stty -g > '$work/modes-before'; '$kestra1'; echo \$? > '$work/status'; stty -g > '$work/modes-after'; sleep 30"
  window=$(wait_for_window) || { stop_tmux; exit 1; }
  # The terminal's interrupt key goes to its foreground process: kestra1.
  tmux -S "$socket" send-keys -t "$session" C-c
  sleep 0.3
  if [ -e "$work/status" ]; then
    stop_tmux
    fail "the terminal's Ctrl-C ended it"
  fi
  xdotool keydown Escape
  for _ in $(seq 40); do
    [ -s "$work/modes-after" ] && break
    sleep 0.05
  done
  xdotool keyup Escape
  screen=$(tmux -S "$socket" capture-pane -p -t "$session")
  stop_tmux
  [ -s "$work/modes-after" ] || fail "Esc did not end it"
  [ "$(cat "$work/status")" = 0 ] || fail "exit code $(cat "$work/status"), not 0"
  cmp -s "$work/modes-before" "$work/modes-after" || fail "the terminal's modes changed"
  # The terminal itself echoes the interrupt key as ^C; kestra1 writes nothing.
  [ "$(echo "$screen" | tr -d '[:space:]')" = "^C" ] || fail "something was written to the terminal: $screen"
  echo "PASS"
  exit 0
fi

# SIGINT is let through to the program as its default, as from a terminal;
# a background job would otherwise start with it ignored.
start_kestra1 env --default-signal=INT
window=$(wait_for_window)
expect_running_for 0.2

case "$case_name" in
  esc)
    xdotool keydown Escape
    wait_for_end 2
    xdotool keyup Escape
    ;;
  close)
    "$close_window" "$window"
    wait_for_end 2
    ;;
  sigterm)
    kill -TERM "$kestra1_pid"
    wait_for_end 2
    ;;
  sighup)
    kill -HUP "$kestra1_pid"
    wait_for_end 2
    ;;
  interrupt)
    xdotool key ctrl+c
    expect_running_for 0.3
    xdotool key ctrl+Pause
    expect_running_for 0.3
    kill -INT "$kestra1_pid"
    expect_running_for 0.3
    kill -INT "$kestra1_pid"
    expect_running_for 0.3
    # Esc still ends it afterwards.
    xdotool keydown Escape
    wait_for_end 2
    xdotool keyup Escape
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
expect_clean_end
echo "PASS"
