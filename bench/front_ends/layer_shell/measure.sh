#!/usr/bin/env bash
# Measures kestra1 --root and --wallpaper in sway's layers: sway headless
# (pixman) with two outputs, 1920 x 1080 and 1280 x 1024. For each mode,
# the time to the first frame (to its first commit, and to a screenshot
# that shows it), then the processor time of kestra1 and of sway over
# SECONDS, from /proc, against sway alone with nothing drawn; and
# --wallpaper while a fullscreen window on each output hides it, where sway
# asks for no frames of it. REPEAT runs
# of each, as other work on the machine makes single runs noisy.
# Usage: bench/front_ends/layer_shell/measure.sh [SECONDS] [REPEAT]   (from the bench build)
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
repeat=${2:-2}
build=build/bench
scripts/install-deps.sh bench
scripts/install-deps.sh test
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 picture_check >/dev/null
kestra1=$PWD/$build/app/kestra1
picture_check=$PWD/$build/tests/front_ends/window/picture_check

work=$(mktemp -d)
sway_pid=
kestra1_pid=
cleanup() {
  for pid in "$kestra1_pid" "$sway_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# sway refuses root: as root it runs as nobody.
chmod 755 "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/home"
as_sway_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  as_sway_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups env)
  chown "$(id -u nobody):$(id -g nobody)" "$XDG_RUNTIME_DIR" "$work/home"
fi
unset DISPLAY WAYLAND_DISPLAY XSCREENSAVER_WINDOW
printf 'xwayland disable\n' >"$work/sway.config"
chmod 644 "$work/sway.config"
export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.sock
"${as_sway_user[@]}" HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 SWAYSOCK="$SWAYSOCK" \
  sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
  swaymsg -t get_version >/dev/null 2>&1 && break
  sleep 0.05
done
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n1)
export WAYLAND_DISPLAY
swaymsg output HEADLESS-1 mode 1920x1080 >/dev/null
swaymsg create_output >/dev/null
sleep 0.5
swaymsg output HEADLESS-2 mode 1280x1024 >/dev/null
swaymsg -t get_outputs | jq -r '.[] | "   \(.name) \(.rect.width) x \(.rect.height)"'

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }
# Percent of one core that each pid took over the measuring time.
measure_cpu() { # PID...
  local before=() after=() pid i start end
  for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
  start=$(now_ns)
  sleep "$seconds"
  for pid in "$@"; do after+=("$(cpu_ticks "$pid")"); done
  end=$(now_ns)
  for i in "${!before[@]}"; do
    awk -v b="${before[$i]}" -v a="${after[$i]}" -v t="$ticks" -v ns=$((end - start)) \
      'BEGIN { printf " %.1f%%", 100 * (a - b) / t / (ns / 1e9) }'
  done
  echo
}

echo "== sway alone, nothing drawn, ${seconds} s: sway's share of a core"
for _ in $(seq "$repeat"); do
  printf '   sway:'
  measure_cpu "$sway_pid"
done

for mode in --root --wallpaper; do
  echo "== kestra1 $mode on both outputs"
  for run in $(seq "$repeat"); do
    # The first commit of a buffer, as libwayland logs the requests.
    start=$(now_ns)
    WAYLAND_DEBUG=client "$kestra1" "$mode" 2>"$work/debug.log" &
    kestra1_pid=$!
    committed=
    shown=
    for _ in $(seq 400); do
      if [ -z "$committed" ] && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$work/debug.log"; then
        committed=$(now_ns)
      fi
      if [ -n "$committed" ] && grim -o HEADLESS-1 "$work/shot.png" 2>/dev/null &&
        convert "$work/shot.png" -depth 8 "ppm:$work/shot.ppm" &&
        "$picture_check" "$work/shot.ppm" 0 0 1920 1080 700 >/dev/null 2>&1; then
        shown=$(now_ns)
        break
      fi
      sleep 0.01
    done
    awk -v s="$start" -v c="${committed:-0}" -v w="${shown:-0}" 'BEGIN {
      printf "   run %d: first buffer attached %.0f ms after the start, seen in a screenshot of HEADLESS-1 by %.0f ms\n",
        '"$run"', (c - s) / 1e6, (w - s) / 1e6 }'
    kill -TERM "$kestra1_pid"
    wait "$kestra1_pid" || true
    # The same without the request log, for the processor time.
    "$kestra1" "$mode" &
    kestra1_pid=$!
    sleep 2
    printf '   run %d, %d s: kestra1, sway:' "$run" "$seconds"
    measure_cpu "$kestra1_pid" "$sway_pid"
    kill -TERM "$kestra1_pid"
    status=0
    wait "$kestra1_pid" || status=$?
    kestra1_pid=
    [ "$status" -eq 0 ] || echo "   kestra1 ended with exit code $status after SIGTERM"
  done
done

echo "== kestra1 --wallpaper under a fullscreen window on each output (weston-flower)"
for output in HEADLESS-1 HEADLESS-2; do
  swaymsg focus output "$output" >/dev/null
  swaymsg exec weston-flower >/dev/null
  for _ in $(seq 100); do
    [ "$(swaymsg -t get_tree | jq --arg o "$output" '[recurse(.nodes[]?) | select(.type == "output" and .name == $o) | recurse(.nodes[]?) | select(.type == "con")] | length')" -gt 0 ] && break
    sleep 0.05
  done
  swaymsg fullscreen enable >/dev/null
done
"$kestra1" --wallpaper &
kestra1_pid=$!
sleep 2
for run in $(seq "$repeat"); do
  printf '   run %d, %d s hidden: kestra1, sway:' "$run" "$seconds"
  measure_cpu "$kestra1_pid" "$sway_pid"
done
kill -TERM "$kestra1_pid"
wait "$kestra1_pid" || true
kestra1_pid=
