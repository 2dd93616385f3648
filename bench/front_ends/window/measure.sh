#!/usr/bin/env bash
# Measures kestra1's window under Xvfb at the default window size (960 x 720
# on a 1280 x 1024 screen): processor time and peak memory over 10 s, the
# time to the first frame on screen, the frame rate, and how soon Esc ends it.
# Usage: bench/front_ends/window/measure.sh [SECONDS]   (from the bench build)
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
build=build/bench
scripts/install-deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target kestra1 kestra1-window-timing >/dev/null

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

window_up() { timeout 10 xdotool search --sync --onlyvisible --name '^kestra1 - hold Esc to end$' | head -n1; }
now_ns() { date +%s%N; }

echo "== 1. processor time and peak memory: /usr/bin/time -v $build/app/kestra1, Esc after ${seconds} s"
/usr/bin/time -v -o "$work/time.txt" "$build/app/kestra1" &
timed_pid=$!
window=$(window_up)
xdotool windowfocus "$window"
xdotool getwindowgeometry "$window" | sed 's/^/   /'
sleep "$seconds"
xdotool keydown Escape
wait "$timed_pid"
xdotool keyup Escape
grep -E 'User time|System time|Elapsed|Maximum resident|Exit status' "$work/time.txt" | sed 's/^\t/   /'
awk -F': ' '/User time/ {u=$2} /System time/ {s=$2}
  /Elapsed/ {n=split($2, p, ":"); e=0; for (i=1; i<=n; i++) e=e*60+p[i]}
  /Maximum resident/ {m=$2}
  END {printf "   => %.1f%% of one core over %.2f s, peak resident %.1f MB\n", 100*(u+s)/e, e, m/1024}' \
  "$work/time.txt"

echo "== 2. first frame, frame rate, end: $build/bench/front_ends/window/kestra1-window-timing"
start=$(now_ns)
"$build/bench/front_ends/window/kestra1-window-timing" "$work/notes.txt" &
timing_pid=$!
window=$(window_up)
xdotool windowfocus "$window"
sleep "$seconds"
esc_sent_from=$(now_ns)
xdotool keydown Escape
esc_sent_by=$(now_ns)
wait "$timing_pid"
exited=$(now_ns)
xdotool keyup Escape
awk -v start="$start" -v esc_from="$esc_sent_from" -v esc_by="$esc_sent_by" -v exited="$exited" \
    -v seconds="$seconds" -v hz=70.0863 '
  $1 == "present" { t[++n] = $2 }
  $1 == "esc_frame" { esc = $2 }
  $1 == "closed" { closed = $2 }
  END {
    printf "   first frame on screen %.1f ms after start\n", (t[1] - start) / 1e6
    # The frames of the first `seconds` s after the first one.
    last = 1
    for (i = 1; i <= n; i++) if (t[i] - t[1] <= seconds * 1e9) last = i
    rate = (last - 1) / ((t[last] - t[1]) / 1e9)
    printf "   %d frames in %.3f s: %.3f frames a second (%.3f%% from %.4f)\n",
      last - 1, (t[last] - t[1]) / 1e9, rate, 100 * (rate - hz) / hz, hz
    worst = 0; late = 0
    for (i = 2; i <= n; i++) {
      d = (t[i] - t[1]) / 1e9 - (i - 1) / hz; if (d < 0) d = -d; if (d > worst) worst = d
      if (t[i] - t[i-1] > 1.5e9 / hz) late++
    }
    printf "   frame n shown within %.2f ms of (n - 1) / %.4f s after the first; %d gaps over 1.5 refreshes\n",
      worst * 1e3, hz, late
    # The make code came in after the key events taken in at frame esc - 1
    # and at or before those taken in at frame esc.
    printf "   Esc make code taken in with frame %d of %d (%d frame(s) after it): it arrived at most %.1f ms before the end step began\n",
      esc, n, n - esc, (t[esc] - t[esc - 1]) / 1e6
    printf "   (xdotool keydown Escape was started %.1f ms before the end step began and returned %.1f ms after it)\n",
      (t[n] - esc_from) / 1e6, (esc_by - t[n]) / 1e6
    printf "   window handed back %.1f ms after the end step began; the shell saw the process gone %.1f ms after it\n",
      (closed - t[n]) / 1e6, (exited - t[n]) / 1e6
  }' "$work/notes.txt"
