#!/usr/bin/env bash
# A window out of sight draws nothing: its processor time over 5 s falls to
# less than half of what it is shown, while the program goes on; shown
# again, it shows a frame later than any before.
# Usage: out_of_sight_test.sh KESTRA1 PICTURE_CHECK STAND_IN_WINDOW CASE
#   unmapped   the window is unmapped (hidden, as a minimized one is)
#   covered    another window covers the whole screen
kestra1=$1
picture_check=$2
stand_in_window=$3
case_name=$4
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb
started=$(date +%s)

# Processor time of every thread of kestra1 so far, in nanoseconds.
cpu_ns() { cat /proc/"$kestra1_pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d\n", sum }'; }
cpu_over_5s() {
  local before
  before=$(cpu_ns)
  sleep 5
  echo $(($(cpu_ns) - before))
}

# The frame a screenshot of the window shows, once it shows one.
frame_shown() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  for _ in $(seq 40); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" \
      $((70 * ($(date +%s) - started + 2))) >"$work/check" 2>&1; then
      sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check"
      return 0
    fi
  done
  cat "$work/check" >&2
  fail "the window shows no frame of the program"
}

start_kestra1
window=$(wait_for_window)
before=$(frame_shown)
shown_ns=$(cpu_over_5s)

case "$case_name" in
  unmapped)
    xdotool windowunmap --sync "$window"
    out_ns=$(cpu_over_5s)
    xdotool windowmap --sync "$window"
    ;;
  covered)
    mkfifo "$work/hold"
    "$stand_in_window" 0 0 1280 1024 <"$work/hold" >"$work/cover" &
    cover_pid=$!
    exec 6>"$work/hold"
    for _ in $(seq 100); do
      [ -s "$work/cover" ] && break
      sleep 0.05
    done
    [ -s "$work/cover" ] || fail "the covering window did not start"
    out_ns=$(cpu_over_5s)
    exec 6>&-
    wait "$cover_pid"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended while out of sight"
echo "processor time over 5 s: shown $((shown_ns / 1000000)) ms, out of sight $((out_ns / 1000000)) ms"
[ $((2 * out_ns)) -lt "$shown_ns" ] || fail "out of sight it takes more than half the processor time it takes shown"
after=$(frame_shown)
# Five seconds out of sight are hundreds of frames at 70 a second.
[ "$after" -gt $((before + 70)) ] || fail "shown again it shows frame $after, after frame $before before"
kill -TERM "$kestra1_pid"
wait_for_end 5
expect_clean_end
echo "PASS"
