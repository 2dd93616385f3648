#!/usr/bin/env bash
# kestra1 --wallpaper on an X display whose monitors change while it runs:
# the screen split into two monitors with xrandr --setmonitor, each shows a
# picture of its own at its largest 4:3; joined again with --delmonitor, one
# picture over the whole screen; one monitor moved within the screen, the
# picture follows it. No window manager: the wallpaper window is laid out by the
# program alone.
# Usage: wallpaper_monitors_test.sh KESTRA1 PICTURE_CHECK
kestra1=$1
picture_check=$2
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
started=$(date +%s)
kestra1_args=(--wallpaper)
start_kestra1
# Each monitor shows a frame of the program at its largest 4:3, black
# around it.
expect_frame 0 0 1280 1024
# Split: the screen's output goes to the left monitor, the right one has
# none (the millimetre sizes are xrandr's, not the test's).
xrandr --setmonitor left 640/169x1024/271+0+0 screen >/dev/null
xrandr --setmonitor right 640/169x1024/271+640+0 none >/dev/null
[ "$(xrandr --listmonitors | head -n1)" = "Monitors: 2" ] ||
  fail "xrandr does not list two monitors: $(xrandr --listmonitors | tr '\n' ' ')"
expect_frame 0 0 640 1024
expect_frame 640 0 640 1024
# Joined again.
xrandr --delmonitor right >/dev/null
xrandr --delmonitor left >/dev/null
expect_frame 0 0 1280 1024
shows_frame 0 0 640 1024 && fail "the left half still shows a picture of its own"
# One monitor of another size and place: the picture moves with it. (Xvfb
# has one mode and cannot change the screen's own size.)
xrandr --setmonitor inner 1000/265x700/185+200+100 screen >/dev/null
expect_frame 200 100 1000 700
kill -TERM "$kestra1_pid"
wait_for_end 5
[ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
[ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
echo "PASS"
