#!/usr/bin/env bash
# Measures kestra1 as a screen saver on the root window of a 1920 x 1080
# Xvfb, and in a native window on weston (x11 backend, inside Xvfb):
# processor share over a few seconds, kestra1's own and the display
# server's (Xvfb, or weston, which composites), and the time from the start
# to the first frame on screen (the screen's centre pixel no longer as it
# was).
# Usage: bench/front_ends/window/measure_saver.sh KESTRA1 [SECONDS]
set -euo pipefail
kestra1=$1
seconds=${2:-10}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
server_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
sleep 0.5

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A process's processor time so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
centre() { import -window root -depth 8 -crop "1x1+$1+$2" rgb:- | od -An -tx1 | tr -d ' \n'; }

measure() { # LABEL X Y COMMAND...
  local label=$1 x=$2 y=$3
  shift 3
  local before started first server_before server_after
  before=$(centre "$x" "$y")
  server_before=$(ticks "$server_pid")
  started=$(now_ms)
  /usr/bin/time -f '%U %S %e' -o "$work/time.txt" "$@" &
  local pid=$!
  while [ "$(centre "$x" "$y")" = "$before" ]; do sleep 0.01; done
  first=$(($(now_ms) - started))
  sleep "$seconds"
  pkill -TERM -P "$pid" 2>/dev/null || true
  wait "$pid" || true
  server_after=$(ticks "$server_pid")
  awk -v label="$label" -v first="$first" -v server=$((server_after - server_before)) \
    -v hz="$(getconf CLK_TCK)" '{ printf "%s: kestra1 %.1f%% of one core over %.1f s, the display server %.1f%% meanwhile; first frame after %d ms (screenshot polling)\n", label, 100 * ($1 + $2) / $3, $3, 100 * server / hz / $3, first }' "$work/time.txt"
}

measure "--root on 1920x1080" 960 540 "$kestra1" --root

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '[shell]\nbackground-color=0xff000000\npanel-position=none\n' >"$work/weston.ini"
weston --backend=x11-backend.so --use-pixman --width=1920 --height=1080 --socket=measure \
  --config="$work/weston.ini" --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
server_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/measure" ] && break; sleep 0.05; done
sleep 1
# weston places the window where it likes; any pixel of its default size
# around the centre changes.
measure "window on weston 1920x1080 (pixman)" 960 540 env -u DISPLAY WAYLAND_DISPLAY=measure "$kestra1"
