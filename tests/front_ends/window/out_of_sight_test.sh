#!/usr/bin/env bash
# A window out of sight draws nothing, while the program goes on; shown
# again, it shows a frame later than any before.
# What is drawn is counted in bytes: without the shared-memory extension
# every frame's pixels go to the X server through the program's socket, a
# whole window's worth each, while out of sight nothing but the odd event
# request does. Counts, not times, so a loaded machine only makes the
# shown span's count smaller, far above its floor.
# Usage: out_of_sight_test.sh KESTRA1 PICTURE_CHECK STAND_IN_WINDOW CASE
#   unmapped   the window is unmapped (hidden, as a minimized one is)
#   covered    another window covers the whole screen
kestra1=$1
picture_check=$2
stand_in_window=$3
case_name=$4
source "$(dirname "$0")/xvfb_session.sh"

start_xvfb -extension MIT-SHM
started=$(date +%s)

# Bytes kestra1 (or the emulator it runs under) has written so far: its
# requests to the X server.
written() { awk '$1 == "wchar:" { print $2 }' /proc/"$kestra1_pid"/io; }
written_over_5s() {
  local before
  before=$(written)
  sleep 5
  echo $(($(written) - before))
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
eval "$(xdotool getwindowgeometry --shell "$window")"
frame_bytes=$((WIDTH * HEIGHT * 4))
shown_bytes=$(written_over_5s)

case "$case_name" in
  unmapped)
    xdotool windowunmap --sync "$window"
    out_bytes=$(written_over_5s)
    xdotool windowmap --sync "$window"
    ;;
  covered)
    mkfifo "$work/hold"
    "$stand_in_window" 0 0 1280 1024 <"$work/hold" >"$work/cover" &
    cover_pid=$!
    exec 6>"$work/hold"
    for _ in $(seq 400); do
      [ -s "$work/cover" ] && break
      sleep 0.05
    done
    [ -s "$work/cover" ] || fail "the covering window did not start"
    out_bytes=$(written_over_5s)
    exec 6>&-
    wait "$cover_pid"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac

kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended while out of sight"
echo "written over 5 s: shown $shown_bytes bytes, out of sight $out_bytes bytes; a frame is $frame_bytes"
# Shown, the program draws at 70 frames a second; five seconds give 350
# frames, and even a starved sanitizer build draws far more than ten.
[ "$shown_bytes" -ge $((10 * frame_bytes)) ] || fail "shown it drew fewer than ten frames in 5 s"
# The frame being drawn as the window went, and the one whose events were
# read just before, may still reach the server; nothing after them.
[ "$out_bytes" -lt $((2 * frame_bytes)) ] || fail "out of sight it went on drawing"
after=$(frame_shown)
# Five seconds out of sight are hundreds of frames at 70 a second.
[ "$after" -gt $((before + 70)) ] || fail "shown again it shows frame $after, after frame $before before"
kill -TERM "$kestra1_pid"
wait_for_end 5
expect_clean_end
echo "PASS"
