#!/usr/bin/env bash
# kestra1's wallpaper and screen saver on an X display's RandR monitors,
# chosen by name and placed as asked. No window manager.
# Usage: wallpaper_placement_test.sh KESTRA1 PICTURE_CHECK CASE
#   outputs   three monitors, left, middle and right: a name no monitor has
#             is refused before anything is shown (exit code 2, one line
#             naming the monitors); --wallpaper --output left,right,later
#             --fill covers the left and right monitors alone, the middle one
#             keeps the root window's own background; "later" is said in one
#             line, and once it is set up with xrandr --setmonitor where the
#             middle one was it gets its picture
#   root      a screen of 2000 x 1300 split into two monitors: --root
#             --integer puts the picture on each, 1600 x 1200 on the one
#             large enough, each frame pixel 5 x 6, the largest 4:3 on the
#             other; --root --output small --fill only on the one named,
#             black over the rest
kestra1=$1
picture_check=$2
case_name=$3
source "$(dirname "$0")/xvfb_session.sh"

started=$(date +%s)
# Each case sets `placement` to how expect_frame is to find the frame:
# --fill, --integer, or nothing for the largest 4:3.
# The colours in a part of the last screenshot.
colours_in() { # WIDTHxHEIGHT+X+Y
  convert "$work/shot.ppm" -crop "$1" +repage -unique-colors -format '%w' info:
}
expect_refused() { # ARGUMENTS...
  kestra1_args=("$@")
  start_kestra1
  wait_for_end 10
  [ "$kestra1_status" -eq 2 ] || fail "kestra1 $*: exit code $kestra1_status, not 2"
  [ ! -s "$work/out" ] || fail "kestra1 $*: the program ran"
}

case "$case_name" in
  outputs)
    # The root window woven grey and black, as X servers once drew it: what
    # the wallpaper covers is then told from what it leaves alone.
    start_xvfb -retro
    xrandr --setmonitor left 400/106x1024/271+0+0 screen >/dev/null
    xrandr --setmonitor middle 480/127x1024/271+400+0 none >/dev/null
    xrandr --setmonitor right 400/106x1024/271+880+0 none >/dev/null
    expect_refused --wallpaper --output nope
    [ "$(cat "$work/err")" = "kestra1: --output nope: no such output; the X display's monitors are left, middle, right" ] ||
      fail "standard error is '$(cat "$work/err")'"
    expect_refused --root --output nope
    kestra1_args=(--wallpaper --output left,right,later --fill)
    start_kestra1
    placement=--fill expect_frame 0 0 400 1024
    placement=--fill expect_frame 880 0 400 1024
    # The root window's woven background, untouched, in the middle.
    [ "$(colours_in 480x1024+400+0)" -eq 2 ] || fail "the middle monitor does not show the root window's background"
    [ "$(cat "$work/err")" = "kestra1: --output later: not there now (the X display's monitors are left, middle, right); the picture goes there when it comes" ] ||
      fail "standard error is '$(cat "$work/err")'"
    # "later" comes where "middle" was.
    xrandr --delmonitor middle >/dev/null
    xrandr --setmonitor later 480/127x1024/271+400+0 none >/dev/null
    placement=--fill expect_frame 400 0 480 1024
    placement=--fill expect_frame 0 0 400 1024
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
    ;;
  root)
    start_xvfb -screen 0 2600x1300x24
    xrandr --setmonitor large 2000/529x1300/344+0+0 screen >/dev/null
    xrandr --setmonitor small 600/159x1300/344+2000+0 none >/dev/null
    kestra1_args=(--root --integer)
    start_kestra1
    placement=--integer expect_frame 0 0 2000 1300
    grep -q 'picture 1600x1200 at 200,50' "$work/check" || fail "not 1600 x 1200 at 200,50: $(cat "$work/check")"
    # Every frame pixel 5 x 6: the picture, each block taken to one pixel
    # and back, is the same picture. A screenshot taken while the next
    # frame went up can mix two frames: one of a whole frame is looked for.
    whole_blocks() {
      convert "$work/shot.ppm" -crop 1600x1200+200+50 +repage -depth 8 "ppm:$work/picture.ppm" &&
        convert "$work/picture.ppm" -sample 320x200! -sample 1600x1200! -depth 8 "ppm:$work/blocks.ppm" &&
        cmp -s <(tail -c 5760000 "$work/picture.ppm") <(tail -c 5760000 "$work/blocks.ppm")
    }
    for _ in $(seq 20); do
      whole_blocks && break
      placement=--integer expect_frame 0 0 2000 1300
    done
    whole_blocks || fail "the frame pixels are not all 5 x 6 blocks"
    expect_frame 2000 0 600 1300
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
    [ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
    kestra1_args=(--root --output small --fill)
    start_kestra1
    placement=--fill expect_frame 2000 0 600 1300
    for _ in $(seq 50); do
      [ "$(colours_in 2000x1300+0+0)" -eq 1 ] && break
      sleep 0.1
      placement=--fill expect_frame 2000 0 600 1300
    done
    [ "$(colours_in 2000x1300+0+0)" -eq 1 ] || fail "the monitor not named is not black"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
    ;;
  *)
    fail "no case $case_name"
    ;;
esac
echo "PASS"
