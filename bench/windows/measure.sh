#!/usr/bin/env bash
# Measures kestra1.exe under wine on a private Xvfb: the time from starting
# it to the first frame on the screen, and the processor time it takes while
# it shows 70 frames a second, drawn through Direct3D (wine's, on Mesa's
# software OpenGL here) and through SDL's software renderer.
# Usage: measure.sh WINDOWS_BUILD LINUX_BUILD [SECONDS]
set -euo pipefail
windows_build=$(realpath "$1")
linux_build=$(realpath "$2")
seconds=${3:-10}
repository=$(realpath "$(dirname "$0")/../..")
picture_check="$linux_build/tests/front_ends/window/picture_check"
source "$repository/scripts/windows/wine_session.sh"
start_wine_on_xvfb

now() { date +%s.%N; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Time to the first frame: screenshots as fast as they can be taken until
# one shows a frame of the program where its window is. The figure is the
# time the screenshot was started, so it is late by at most one screenshot.
started=$(now)
start_kestra1 wine
window=$(wait_for_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
first_frame=
for _ in $(seq 200); do
  shot_started=$(now)
  import -window root -depth 8 "ppm:$work/shot.ppm"
  if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" 1000 >/dev/null 2>&1; then
    first_frame=$(echo "$shot_started - $started" | bc)
    break
  fi
done
[ -n "$first_frame" ] || fail "no frame appeared"
echo "first frame on screen after: ${first_frame} s (window ${WIDTH}x${HEIGHT})"
kill "$kestra1_pid"; wait "$kestra1_pid" 2>/dev/null || true; kestra1_pid=

clock_ticks=$(getconf CLK_TCK)
# The number of the frame on the screen now, from picture_check's verdict.
shown_frame() {
  import -window root -depth 8 "ppm:$work/shot.ppm"
  "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" 100000 |
    sed -n 's/.*is frame \([0-9]*\) .*/\1/p'
}
for renderer in default software; do
  if [ "$renderer" = default ]; then
    start_kestra1 wine
  else
    start_kestra1 env SDL_RENDER_DRIVER=software wine
  fi
  window=$(wait_for_window)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  sleep 2
  wine_server=$(pgrep -n -x wineserver64 || pgrep -n wineserver)
  a=$(ticks "$kestra1_pid"); ws=$(ticks "$wine_server"); xs=$(ticks "$xvfb_pid")
  first_shown=$(shown_frame); first_time=$(now)
  sleep "$seconds"
  b=$(ticks "$kestra1_pid"); we=$(ticks "$wine_server"); xe=$(ticks "$xvfb_pid")
  last_shown=$(shown_frame); last_time=$(now)
  share() { echo "scale=1; 100 * ($2 - $1) / $clock_ticks / $seconds" | bc; }
  echo "renderer $renderer: kestra1.exe $(share "$a" "$b") % of a core," \
    "wineserver $(share "$ws" "$we") %, Xvfb $(share "$xs" "$xe") % (over ${seconds} s)," \
    "$(echo "scale=1; ($last_shown - $first_shown) / ($last_time - $first_time)" | bc) frames a second shown"
  kill "$kestra1_pid"; wait "$kestra1_pid" 2>/dev/null || true; kestra1_pid=
done
