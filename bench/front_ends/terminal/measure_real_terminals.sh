#!/usr/bin/env bash
# Measures the picture modes in real terminal emulators under a private
# Xvfb, all in windows of the same size (964 x 784 pixels): kitty with
# shared memory and with PNG, xterm as a VT340 with sixel, plain xterm with
# redefined-palette cells and with 24-bit colour cells. For each: frames a
# second, bytes a frame and the time to the first frame (kestra1-pty-sink
# between the terminal and the program), and the program's CPU share
# (/usr/bin/time -v over the run of about 11 s).
#
# Usage: bench/front_ends/terminal/measure_real_terminals.sh [SECONDS]   (default 10)
# KESTRA1=PATH measures that build of the program instead, e.g. an older
# one to compare with.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
build=build/bench
scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 kestra1-pty-sink >/dev/null
kestra1=${KESTRA1:-$PWD/$build/app/kestra1}
sink=$PWD/$build/bench/kestra1-pty-sink
source tests/front_ends/window/xvfb_session.sh
start_xvfb

# measure NAME COLORTERM TERMINAL...: COLORTERM as the program sees it
# (xterm drops it from the environment it starts the shell with).
measure() {
  local name=$1
  local colorterm=$2
  shift 2
  local inner=$work/inner-$name.sh
  local launch=
  if [ "$name" = kitty-png ]; then
    # A /dev/shm of its own: the terminal cannot read the program's shared
    # memory, as when the program runs on another machine.
    launch="unshare -rm sh -c 'mount -t tmpfs tmpfs /dev/shm && exec \"\$0\" \"\$@\"'"
  fi
  cat >"$inner" <<INNER
#!/bin/sh
$launch $sink --relay --seconds $seconds -- /usr/bin/time -v -o $work/time-$name \
  /usr/bin/env -u DISPLAY COLORTERM=$colorterm $kestra1 2> $work/report-$name
touch $work/done-$name
INNER
  chmod +x "$inner"
  "$@" "$inner" >/dev/null 2>&1 &
  local terminal=$!
  for _ in $(seq $((seconds * 10 + 300))); do
    [ -e "$work/done-$name" ] && break
    sleep 0.1
  done
  kill "$terminal" 2>/dev/null || true
  wait "$terminal" 2>/dev/null || true
  printf '%-12s %s\n' "$name" "$(cat "$work/report-$name")"
  printf '%-12s CPU %s, wall %s\n' "" \
    "$(sed -n 's/.*Percent of CPU this job got: //p' "$work/time-$name")" \
    "$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time-$name")"
}

kitty_window=(env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size=10
  -o remember_window_size=no -o initial_window_width=964 -o initial_window_height=784)
measure kitty-shm truecolor "${kitty_window[@]}"
measure kitty-png truecolor "${kitty_window[@]}"
measure xterm-sixel "" xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -geometry 160x60+0+0 -e
measure xterm-osc4 "" xterm -geometry 160x60+0+0 -e
measure xterm-24bit truecolor xterm -geometry 160x60+0+0 -e

# xterm draws sixel slower than the program's 70 frames a second; the
# program's own cost at the full rate, in a pseudo-terminal that reads as
# fast as it can, with xterm's 6 x 13 cells.
echo "sixel, pty   $(env -u DISPLAY KESTRA1_TERMINAL=sixel "$sink" --size 160x60 --cell 6x13 \
  --seconds "$seconds" -- "$kestra1")"
