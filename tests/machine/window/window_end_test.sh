#!/usr/bin/env bash
# The ways the window program ends, and the ways it must not.
# Usage: window_end_test.sh KESTRA1 CLOSE_WINDOW CASE
#   esc            holding Esc ends it: exit code 0, nothing written
#   close          the window's close button ends it the same way
#   sigterm        SIGTERM ends it the same way
#   sighup         SIGHUP ends it the same way
#   interrupt      Ctrl-C and Ctrl-Break as keys, and SIGINT, leave it running
kestra1=$1
close_window=$2
case_name=$3
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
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
