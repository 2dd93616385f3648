#!/usr/bin/env bash
# Measures kestra1 --wallpaper in sway's layers at the output's own rate:
# sway headless on its pixman renderer, for each configuration the
# processor time of kestra1 and of sway over SECONDS (from /proc), the
# pictures kestra1 commits a second (from libwayland's request log, timed by
# the log's own time stamps, in a run of its own), and kestra1's resident
# memory; at 4K also the smallest client that commits a whole buffer at
# every frame (kestra1-full-buffer-client), for what sway itself reaches.
# Configurations: one 1920 x 1080 output at 60 Hz; the same at
# scale 1.5 (which sway 1.7 tells its clients is 2); one 3840 x 2160 at
# 60 Hz; two 1920 x 1080 at 60 Hz; three. Memory per output added is the
# difference of the last ones. Outputs are only ever added, in that order.
# Usage: bench/front_ends/layer_shell/full_rate.sh [SECONDS]   (from the bench build)
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
build=build/bench
scripts/install-deps.sh bench
scripts/install-deps.sh test
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 kestra1-full-buffer-client >/dev/null
kestra1=$PWD/$build/app/kestra1
client=$PWD/$build/bench/front_ends/layer_shell/kestra1-full-buffer-client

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
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Outputs: each "NAME MODE SCALE", made where it is not there yet (sway's
# headless outputs cannot be taken away again).
configure() { # "NAME MODE SCALE"...
  local name mode scale x=0
  for output_case in "$@"; do
    read -r name mode scale <<<"$output_case"
    if ! swaymsg -t get_outputs | jq -e --arg n "$name" 'any(.[]; .name == $n)' >/dev/null; then
      swaymsg create_output >/dev/null
      sleep 0.5
    fi
    swaymsg output "$name" mode "$mode" scale "$scale" pos "$x" 0 >/dev/null
    x=$((x + 4000))
  done
  sleep 1
  swaymsg -t get_outputs | jq -r '[.[] | select(.active) | "\(.name) \(.current_mode.width)x\(.current_mode.height) scale \(.scale)"] | join(", ")' >"$work/outputs"
}

run() { # LABEL "NAME MODE SCALE"...
  run_program "$kestra1 --wallpaper" "$@"
}
run_program() { # PROGRAM LABEL "NAME MODE SCALE"...
  local program=$1 label=$2
  shift 2
  configure "$@"
  # Pictures committed a second, by the log's own clock, past the start.
  WAYLAND_DEBUG=client $program 2>"$work/debug.log" &
  kestra1_pid=$!
  sleep $((seconds + 2))
  kill -TERM "$kestra1_pid"
  wait "$kestra1_pid" || true
  local rate
  # Per surface, from 2 s after its first commit.
  rate=$(awk 'match($0, /wl_surface@[0-9]+\.commit\(\)/) {
      split(substr($0, RSTART, RLENGTH), f, /[@.]/); id = f[2]
      # The stamp is padded to its width: "[ 630783.075]" as well as "[1630783.075]".
      stamp = $0; sub(/^\[ */, "", stamp); t = stamp + 0
      if (!(id in first)) first[id] = t
      if (t - first[id] >= 2000) { n[id]++; if (!(id in s)) s[id] = t; e[id] = t } }
    END { out = ""; for (id in n) if (e[id] > s[id]) out = out sprintf(" %.1f", (n[id] - 1) / ((e[id] - s[id]) / 1000))
      print out == "" ? " none" : out }' "$work/debug.log")
  $program &
  kestra1_pid=$!
  sleep 2
  printf '%-40s %s, sway:' "$label" "$(basename "${program%% *}")"
  measure_cpu "$kestra1_pid" "$sway_pid"
  printf '; %s pictures committed a second an output; resident %s kB (%s)\n' "$rate" \
    "$(rss_kb "$kestra1_pid")" "$(cat "$work/outputs")"
  kill -TERM "$kestra1_pid"
  wait "$kestra1_pid" || true
  kestra1_pid=
}

configure "HEADLESS-1 1920x1080@60Hz 1"
printf '%-40s sway:' "sway alone, one 1920 x 1080"
measure_cpu "$sway_pid"
echo
run "one 1920 x 1080 at 60 Hz" "HEADLESS-1 1920x1080@60Hz 1"
run "one 1920 x 1080 at 60 Hz, scale 1.5" "HEADLESS-1 1920x1080@60Hz 1.5"
run "one 3840 x 2160 at 60 Hz" "HEADLESS-1 3840x2160@60Hz 1"
# What sway composites at 4K for the least a client can do.
run_program "$client" "one 3840 x 2160, the smallest client" "HEADLESS-1 3840x2160@60Hz 1"
run "two 1920 x 1080 at 60 Hz" "HEADLESS-1 1920x1080@60Hz 1" "HEADLESS-2 1920x1080@60Hz 1"
run "three 1920 x 1080 at 60 Hz" "HEADLESS-1 1920x1080@60Hz 1" "HEADLESS-2 1920x1080@60Hz 1" \
  "HEADLESS-3 1920x1080@60Hz 1"
