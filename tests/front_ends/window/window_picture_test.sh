#!/usr/bin/env bash
# The window shows frames the program computes, at the 4:3 shape, crisp,
# centred and black around; also after the window is resized.
# It carries the program's icon, the icon theme's 64 x 64 picture pixel
# for pixel, as X11's _NET_WM_ICON, once the icon's frame has been shown.
# Usage: window_picture_test.sh KESTRA1 PICTURE_CHECK ICON_64_PNG
kestra1=$1
picture_check=$2
icon_png=$3
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
started=$(date +%s)
start_kestra1
window=$(wait_for_window)

# The program takes a refresh or two to redraw at a new size, more on a
# loaded machine, so a screenshot is taken again until the picture fits.
check_picture() {
  local expected_size=$1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "${WIDTH}x${HEIGHT}" = "$expected_size" ] || fail "window is ${WIDTH}x${HEIGHT}, not $expected_size"
  for attempt in $(seq 20); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    # No frame can be later than 70 a second since the start.
    local latest=$((70 * ($(date +%s) - started + 2)))
    if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$latest"; then
      return 0
    fi
  done
  fail "picture check at $expected_size"
}

# _NET_WM_ICON as 32-bit numbers: width, height, then each pixel as ARGB.
check_icon() {
  local shown=
  for _ in $(seq 300); do
    shown=$(xprop -notype -id "$window" 32c _NET_WM_ICON 2>/dev/null | sed -n 's/^_NET_WM_ICON = //p')
    [ -n "$shown" ] && break
    sleep 0.1
  done
  [ -n "$shown" ] || { fail "the window has no _NET_WM_ICON"; return; }
  local expected
  expected=$(convert "$icon_png" -depth 8 rgb:- | od -An -v -tu1 -w3 |
    awk 'BEGIN { printf "64, 64" } { printf ", %.0f", 4278190080 + $1 * 65536 + $2 * 256 + $3 }')
  [ "$shown" = "$expected" ] || fail "the window's icon is not $icon_png: $(head -c 200 <<<"$shown")"
}
check_icon

# The default size on a 1280 x 1024 desktop: 3 x 320 by 3 x 240.
check_picture 960x720
# Wider than 4:3: black bars left and right, and a size that is no whole
# multiple of the frame.
xdotool windowsize "$window" 1100 650
check_picture 1100x650
# Taller than 4:3.
xdotool windowsize "$window" 700 800
check_picture 700x800

xdotool keydown Escape
wait_for_end 5
xdotool keyup Escape
expect_clean_end
echo "PASS"
