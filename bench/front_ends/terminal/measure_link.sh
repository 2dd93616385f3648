#!/usr/bin/env bash
# Measures the picture over a link as slow as a remote one, in real kitty
# (PNG: the program gets a /dev/shm of its own, as on another machine) and
# xterm (cells in redefined colours, and sixel as a VT340) under a private
# Xvfb. Between the program and the terminal stands the tests' link stand-in
# (tests/front_ends/terminal/link_relay.cpp): a 2 MB window taken at once, a
# rate, 40 ms each way; "local" is the same relay with no delay and no rate
# limit. For each: how far the frame on screen is behind the program's
# clock (screenshots matched to the program's frames, after 10 s), the frames
# that reached the terminal a second (each frame's question counted on the
# way) from 5 s after the start to Esc, settled, and over the whole run, the
# bytes a second and a frame over the settled part, the picture's size, and
# the time from Esc held to the picture gone.
#
# Usage: bench/front_ends/terminal/measure_link.sh [CASE...]
# CASE: kitty-png, xterm-cells or xterm-sixel, each with a rate, e.g.
# xterm-sixel:1000000 (bytes a second) or kitty-png:local. Without any, all
# three at 100 KB/s, 1 MB/s, 10 MB/s and local.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=build/bench
scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 link_relay terminal_picture_check >/dev/null
kestra1=$PWD/$build/app/kestra1
relay=$PWD/$build/tests/front_ends/terminal/link_relay
picture_check=$PWD/$build/tests/front_ends/terminal/terminal_picture_check
source tests/front_ends/window/xvfb_session.sh
start_xvfb

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for name in kitty-png xterm-cells xterm-sixel; do
    for rate in 100000 1000000 10000000 local; do
      cases+=("$name:$rate")
    done
  done
fi

terminal_pid=
stop_terminal() {
  if [ -n "$terminal_pid" ]; then
    kill "$terminal_pid" 2>/dev/null || true
    wait "$terminal_pid" 2>/dev/null || true
  fi
  terminal_pid=
}
trap 'stop_terminal; stop_started_processes' EXIT

# lag CHECK: "FRAME LAG" of a screenshot taken now, or nothing.
lag() {
  import -window root -depth 8 "ppm:$work/shot.ppm"
  local taken
  taken=$(date +%s.%N)
  "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$1" \
    "$((70 * ($(date +%s) - started + 2)))" >"$work/check.log" 2>&1 || return 0
  awk -v t="$taken" -v a="$(head -n1 "$work/link.log" | cut -d' ' -f2)" \
    -v f="$(sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check.log")" \
    'BEGIN { printf "%d %.3f\n", f, t - a - (f - 1) / 70.086 }'
}

measure() {
  local name=${1%%:*} rate=${1#*:} delay=40 check launch=
  if [ "$rate" = local ]; then
    rate=100000000000
    delay=0
  fi
  rm -f "$work/link.log" "$work/done"
  if [ "$name" = kitty-png ]; then
    launch="unshare -rm sh -c 'mount -t tmpfs tmpfs /dev/shm && exec \"\$0\" \"\$@\"'"
  fi
  cat >"$work/inner.sh" <<INNER
#!/bin/sh
$launch $relay $rate $delay 2097152 $work/link.log -- env -u DISPLAY $kestra1 2>/dev/null
touch $work/done
exec sleep 600
INNER
  chmod +x "$work/inner.sh"
  local class=kestra1-measure-$$
  started=$(date +%s)
  case $name in
    kitty-png)
      check=exact
      LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size=10 -o remember_window_size=no \
        -o initial_window_width=800 -o initial_window_height=600 --class "$class" \
        "$work/inner.sh" >/dev/null 2>&1 &
      ;;
    xterm-sixel)
      check=levels=2
      xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bg black -fg white \
        -geometry 100x40+0+0 -class "$class" -e "$work/inner.sh" >/dev/null 2>&1 &
      ;;
    xterm-cells)
      check=cells=6x13
      env -u COLORTERM xterm -bg black -fg white -geometry 160x60+0+0 -class "$class" \
        -e "$work/inner.sh" >/dev/null 2>&1 &
      ;;
  esac
  terminal_pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --class "$class" | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for _ in $(seq 100); do
    [ -s "$work/link.log" ] && break
    sleep 0.1
  done
  sleep "$(awk -v a="$(cut -d' ' -f2 "$work/link.log")" -v now="$(date +%s.%N)" \
    'BEGIN { w = a + 10 - now; print (w > 0 ? w : 0) }')"
  : >"$work/lags"
  for _ in 1 2 3 4 5 6; do
    lag "$check" >>"$work/lags"
    sleep 0.3
  done
  local size
  size=$(sed -n 's/^picture \([0-9]*x[0-9]*\) .*/\1/p' "$work/check.log")
  xdotool windowfocus --sync "$window"
  local held gone
  held=$(date +%s.%N)
  xdotool keydown Escape
  for _ in $(seq 100); do
    import -window root -depth 8 "ppm:$work/shot.ppm"
    "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" none >/dev/null 2>&1 && break
  done
  gone=$(awk -v h="$held" -v now="$(date +%s.%N)" 'BEGIN { printf "%.2f", now - h }')
  for _ in $(seq 100); do
    [ -e "$work/done" ] && break
    sleep 0.1
  done
  xdotool keyup Escape
  stop_terminal
  local rate_name=$rate
  [ "$delay" = 0 ] && rate_name=local
  awk -v name="$name" -v rate="$rate_name" -v gone="$gone" -v held="$held" -v size="${size:-?}" '
    FNR == NR { if (NF == 2) { n++; sum += $2; if ($2 > max) max = $2 } next }
    $1 == "answered" { answered = $2 }
    $1 == "counted" && $2 >= answered + 5 && !t0 { t0 = $2; b0 = $3; q0 = $4 }
    $1 == "counted" && $2 <= held { t1 = $2; b1 = $3; q1 = $4 }
    $1 == "carried" { frames = $3; seconds = $4 }
    END {
      s = t1 - t0; q = q1 - q0
      printf "%-12s %-12s lag %s s (mean of %d screenshots, at most %s), %.1f frames/s reached the terminal settled (%.1f over the run), %.0f KB/s, %.1f KB a frame, picture %s, gone %s s after Esc\n",
        name, rate, n ? sprintf("%.2f", sum / n) : "?", n, n ? sprintf("%.2f", max) : "?",
        (s > 0 ? q / s : 0), frames / seconds, (s > 0 ? (b1 - b0) / s / 1000 : 0),
        (q > 0 ? (b1 - b0) / q / 1000 : 0), size, gone
    }' "$work/lags" "$work/link.log"
}

for c in "${cases[@]}"; do
  measure "$c"
done
