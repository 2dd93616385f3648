#!/usr/bin/env bash
# kestra1 as a screen saver, in a window it did not make, and fullscreen.
# Usage: given_window_test.sh KESTRA1 PICTURE_CHECK STAND_IN_WINDOW CASE
#   window-id     --window-id into the test's own window: the picture fits
#                 it, also after it is resized; keys typed are not read;
#                 SIGTERM ends it with exit code 0 and the window stays,
#                 cleared to its own background
#   saver-window  --root with XSCREENSAVER_WINDOW naming that window: the same
#   preview       --root -window-id naming that window, as xscreensaver's
#                 settings dialog previews a hack: the last of the two wins,
#                 over an XSCREENSAVER_WINDOW that names another: the same
#   root          --root with no XSCREENSAVER_WINDOW: the whole root window
#   fullscreen    --fullscreen: its own window covers the screen; F11 gives
#                 the window its normal size back; Esc ends it
kestra1=$1
picture_check=$2
stand_in_window=$3
case_name=$4
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
started=$(date +%s)

# The picture check on a screenshot, again until the program has drawn at
# the window's present size.
check_picture() { # X Y WIDTH HEIGHT
  for _ in $(seq 20); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    # No frame can be later than 70 a second since the start.
    if "$picture_check" "$work/shot.ppm" "$@" $((70 * ($(date +%s) - started + 2))) >/dev/null; then
      return 0
    fi
  done
  "$picture_check" "$work/shot.ppm" "$@" >&2 || true
  fail "picture check at $*"
}

# The colour of one screen pixel as RRGGBB.
pixel_at() { # X Y
  import -window root -depth 8 -crop "1x1+$1+$2" "rgb:-" | od -An -tx1 | tr -d ' \n'
}

expect_keys_not_read() {
  xdotool keydown Escape
  expect_running_for 0.4
  xdotool keyup Escape
}

case "$case_name" in
  window-id | saver-window | preview)
    mkfifo "$work/hold"
    "$stand_in_window" 10 20 640 400 <"$work/hold" >"$work/window" &
    exec 6>"$work/hold"
    for _ in $(seq 100); do
      [ -s "$work/window" ] && break
      sleep 0.05
    done
    window=$(head -n1 "$work/window")
    [ -n "$window" ] || fail "the stand-in window did not start"
    if [ "$case_name" = window-id ]; then
      kestra1_args=(--window-id "$window")
      start_kestra1
    elif [ "$case_name" = preview ]; then
      kestra1_args=(--root -window-id "$window")
      start_kestra1 env XSCREENSAVER_WINDOW=0x1
    else
      kestra1_args=(--root)
      start_kestra1 env XSCREENSAVER_WINDOW="$window"
    fi
    # Wider than 4:3, then taller.
    check_picture 10 20 640 400
    expect_keys_not_read
    xdotool windowsize "$window" 500 600
    check_picture 10 20 500 600
    expect_sigterm_end
    xwininfo -id "$window" >/dev/null 2>&1 || fail "the window is gone after the end"
    sleep 0.2
    [ "$(pixel_at 260 320)" = 336699 ] ||
      fail "the window shows $(pixel_at 260 320) after the end, not its own background 336699"
    exec 6>&-
    ;;
  root)
    kestra1_args=(--root)
    start_kestra1
    check_picture 0 0 1280 1024
    expect_keys_not_read
    expect_sigterm_end
    ;;
  fullscreen)
    kestra1_args=(--fullscreen)
    start_kestra1
    window=$(wait_for_window)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "${WIDTH}x${HEIGHT}+$X+$Y" = 1280x1024+0+0 ] || fail "the window is ${WIDTH}x${HEIGHT}+$X+$Y"
    check_picture 0 0 1280 1024
    xdotool key F11
    # However long a loaded machine takes to leave fullscreen.
    for _ in $(seq 200); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "${WIDTH}x${HEIGHT}" != 960x720 ] || break
      sleep 0.05
    done
    [ "${WIDTH}x${HEIGHT}" = 960x720 ] || fail "after F11 the window is ${WIDTH}x${HEIGHT}, not 960x720"
    check_picture "$X" "$Y" 960 720
    xdotool keydown Escape
    wait_for_end 2
    xdotool keyup Escape
    expect_clean_end
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS"
