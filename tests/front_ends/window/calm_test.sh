#!/usr/bin/env bash
# kestra1 --calm on an X display: the same frames at half the pace, in each
# way it draws there. After a few seconds the frame on screen is past the
# first (the picture moves), yet none that 36 frames a second since the start (two
# seconds spared) could not have reached: at its own pace it would be about
# twice as far. A slow machine only lowers the frame shown.
# Usage: calm_test.sh KESTRA1 PICTURE_CHECK STAND_IN_WINDOW CASE
#   window     its own window
#   window-id  --window-id into the test's own window
#   root       --root: the whole root window
#   wallpaper  --wallpaper: the desktop window over the monitor
kestra1=$1
picture_check=$2
stand_in_window=$3
case_name=$4
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
started=$(date +%s)
case "$case_name" in
  window)
    kestra1_args=(--calm --window)
    start_kestra1
    window=$(wait_for_window)
    ;;
  window-id)
    mkfifo "$work/hold"
    "$stand_in_window" 10 20 640 400 <"$work/hold" >"$work/window" &
    exec 6>"$work/hold"
    for _ in $(seq 100); do
      [ -s "$work/window" ] && break
      sleep 0.05
    done
    window=$(head -n1 "$work/window")
    [ -n "$window" ] || fail "the stand-in window did not start"
    kestra1_args=(--window-id "$window" --calm)
    start_kestra1
    ;;
  root)
    kestra1_args=(--calm --root)
    start_kestra1
    ;;
  wallpaper)
    kestra1_args=(--wallpaper --calm)
    start_kestra1
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

sleep 6
part=(0 0 1280 1024)
if [ "$case_name" = window ] || [ "$case_name" = window-id ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  part=("$X" "$Y" "$WIDTH" "$HEIGHT")
fi
shown=
for _ in $(seq 20); do
  import -window root -depth 8 "ppm:$work/shot.ppm"
  if "$picture_check" "$work/shot.ppm" "${part[@]}" $((36 * ($(date +%s) - started + 2))) >"$work/check" 2>&1; then
    shown=$(sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check")
    break
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "no calm frame on screen: $(tail -n 1 "$work/check")"
[ "$shown" -gt 1 ] || fail "frame $shown on screen after 6 s: the picture does not move"
expect_sigterm_end
[ "$case_name" != window-id ] || exec 6>&-
echo "PASS: $case_name calm, frame $shown after 6 s"
