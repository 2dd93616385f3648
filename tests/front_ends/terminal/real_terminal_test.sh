#!/usr/bin/env bash
# kestra1 in real terminal emulators under a private Xvfb, started from the
# terminal's shell with no desktop display, as a user over SSH would meet
# it: the screenshot shows a frame the program computes, at 4:3; Esc held
# ends it with exit code 0, the terminal's modes and colours as before and
# nothing of the picture left.
#
# Usage: real_terminal_test.sh KESTRA1 PICTURE_CHECK PALETTE_PROBE LINK_RELAY CASE [END]
# CASE: kitty (graphics in shared memory), kitty-png (graphics as PNG: the
# program gets a /dev/shm of its own, as on another machine), xterm-sixel
# (xterm as a VT340 with 256 colour registers), xterm-cells (plain xterm:
# cells in its redefined 256 colours). END: esc (held down, the default) or
# segv (a fatal signal: the terminal given back all the same, then the
# program dies of the signal) or link=RATE: the program reaches the
# terminal through a link stand-in, as over SSH (a 2 MB window taken at
# once, RATE bytes a second, 40 ms each way). There, counted rather than
# timed: the picture is a frame of the program exact at its size (for
# cells and sixel smaller than the full picture, which no slow link carries
# fast), a later one shows after it, Esc held has it gone; at most the
# frames the program lets be on their way at once were ever in the link
# (so the frame shown is that many behind the program's at most, whatever
# the link); and at least KESTRA1_TEST_LEAST_LINK_FRAMES (default 10)
# frames reached the terminal over the run. The optimised build sets the
# floor far above what the full picture would bring over 100 KB/s (about
# one a second, some 15 over the run), below what the picture the link
# carries brings even on a loaded machine; with the sanitizers or under an
# emulator the program itself is slow, and only the picture's flowing is
# asked for. How far behind and how many a second are measured by
# bench/front_ends/terminal/measure_link.sh, and printed here.
kestra1=$1
picture_check=$2
palette_probe=$3
link_relay=$4
case_name=$5
end_kind=${6:-esc}
link_rate=
if [[ $end_kind == link=* ]]; then
  link_rate=${end_kind#link=}
  end_kind=esc
fi
source "$(dirname "$0")/../window/xvfb_session.sh"

terminal_pid=
stop_terminal() {
  if [ -n "$terminal_pid" ]; then
    kill "$terminal_pid" 2>/dev/null || true
    wait "$terminal_pid" 2>/dev/null || true
  fi
  stop_started_processes
}
trap stop_terminal EXIT

# What the terminal's shell runs: the modes and the colours before and
# after the program, the program with no desktop display, its exit code.
# Clearing the screen around the program leaves nothing else to see.
inner=$work/inner.sh
launch=
if [ "$case_name" = kitty-png ]; then
  # A mount namespace with a /dev/shm of its own: the terminal cannot read
  # the program's shared memory, as when it runs on another machine.
  unshare -rm true 2>/dev/null || fail "no user and mount namespaces here (unshare -rm) for kitty-png"
  launch="unshare -rm sh -c 'mount -t tmpfs tmpfs /dev/shm && exec \"\$0\" \"\$@\"'"
fi
if [ -n "$link_rate" ]; then
  launch="$launch $link_relay $link_rate 40 2097152 $work/link.log --"
fi
cat >"$inner" <<INNER
#!/bin/sh
stty -a > $work/stty-before
$palette_probe > $work/palette-before 2> $work/palette-before.err
printf '\033[H\033[2J'
$launch sh -c 'echo \$\$ > $work/pid; exec env -u DISPLAY -u WAYLAND_DISPLAY $kestra1 2> $work/err'
echo \$? > $work/code.tmp
stty -a > $work/stty-after
$palette_probe > $work/palette-after 2> $work/palette-after.err
printf '\033[H\033[2J'
mv $work/code.tmp $work/code
exec sleep 600
INNER
chmod +x "$inner"

start_xvfb
started=$(date +%s)
class=kestra1-test-$$
case $case_name in
  kitty | kitty-png)
    check=exact
    LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o font_size=10 -o remember_window_size=no \
      -o initial_window_width=800 -o initial_window_height=600 --class "$class" "$inner" \
      >"$work/terminal.log" 2>&1 &
    ;;
  xterm-sixel)
    # Sixel colours are percentages: within 2 levels of 255 of the DAC's.
    check=levels=2
    xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bg black -fg white \
      -geometry 100x40+0+0 -class "$class" -e "$inner" >"$work/terminal.log" 2>&1 &
    ;;
  xterm-cells)
    check=cells=6x13
    env -u COLORTERM xterm -bg black -fg white -geometry 160x60+0+0 -class "$class" -e "$inner" \
      >"$work/terminal.log" 2>&1 &
    ;;
  *) fail "unknown case $case_name" ;;
esac
terminal_pid=$!
window=$(find_window 20 --class "$class")
[ -n "$window" ] || fail "no $case_name window appeared"

# The shared-memory objects the program holds that are still there (not
# yet read by the terminal): none of them may be left after the end.
held_objects=
note_held_objects() {
  held_objects+=" $(find "/proc/$(cat "$work/pid")/fd" -lname '/dev/shm/kestra1-*' \
    -not -lname '* (deleted)' -printf '%l ' 2>/dev/null || true)"
}

# Takes screenshots until one shows a frame of the program.
expect_picture() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local shown=
  for _ in $(seq 50); do
    sleep 0.2
    [ -e "$work/code" ] && fail "kestra1 ended by itself with code $(cat "$work/code")"
    import -window root -depth 8 "ppm:$work/shot.ppm"
    local latest=$((70 * ($(date +%s) - started + 2)))
    if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$check" "$latest" \
      >"$work/check.log" 2>&1; then
      shown=yes
      break
    fi
  done
  cat "$work/check.log"
  [ -n "$shown" ] || fail "$case_name does not show a frame of the program in ${WIDTH}x${HEIGHT}"
}
expect_picture
if [ -z "$link_rate" ]; then
  # Resized, wider than before: laid out again at 4:3.
  xdotool windowsize "$window" 900 500
  expect_picture
else
  # The frame a screenshot shows and how far behind the program's clock it
  # is (its refreshes start as the terminal's first answer reaches it):
  # printed, not checked. A screenshot may catch sixel bands of two frames
  # or the clearing for a new size: another is taken, up to 50.
  shown_frame() { # writes "FRAME LAG WIDTH" to $work/lag
    local taken
    for _ in $(seq 50); do
      taken=$(date +%s.%N)
      import -window root -depth 8 "ppm:$work/shot.ppm"
      if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$check" \
        "$((70 * ($(date +%s) - started + 2)))" >"$work/check.log" 2>&1; then
        local frame width
        frame=$(sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check.log")
        width=$(sed -n 's/^picture \([0-9]*\)x.*/\1/p' "$work/check.log")
        awk -v t="$taken" -v a="$(head -n1 "$work/link.log" | cut -d' ' -f2)" -v f="$frame" \
          -v w="$width" 'BEGIN { printf "%d %.3f %d\n", f, t - a - (f - 1) / 70.086, w }' >"$work/lag"
        return 0
      fi
      [ -e "$work/code" ] && fail "kestra1 ended by itself with code $(cat "$work/code")"
    done
    cat "$work/check.log"
    fail "no frame of the program shown over the link in 50 screenshots"
  }
  [ -s "$work/link.log" ] || fail "the terminal's answer did not reach the program"
  answered=$(cut -d' ' -f2 "$work/link.log")
  sleep "$(awk -v a="$answered" -v now="$(date +%s.%N)" 'BEGIN { w = a + 15 - now; print (w > 0 ? w : 0) }')"
  shown_frame
  cat "$work/check.log"
  read -r frame lag width <"$work/lag"
  echo "after 15 s at $link_rate bytes a second: frame $frame shown, $lag s behind the program"
  if [ "$case_name" = xterm-cells ] || [ "$case_name" = xterm-sixel ]; then
    # The full picture is the largest 4:3 the window holds; the next size
    # down is three quarters of it.
    full=$(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { f = h * 4 / 3; print int(f < w ? f : w) }')
    echo "the picture is $width pixels wide, the full one about $full"
    [ $((10 * width)) -lt $((9 * full)) ] || fail "the picture is at full size over a slow link"
  fi
  sleep 1
  for _ in $(seq 20); do
    shown_frame
    read -r later_frame later_lag _ <"$work/lag"
    [ "$later_frame" -gt "$frame" ] && break
  done
  echo "later: frame $later_frame, $later_lag s behind"
  [ "$later_frame" -gt "$frame" ] || fail "the picture does not flow"
fi

# Shared memory or PNG: each frame is one write of 192,000 bytes into a
# file of /dev/shm and a short escape to the terminal, or some 4 KB of
# escapes to the terminal; the mean write tells them apart at any rate.
if [ "$case_name" = kitty ] || [ "$case_name" = kitty-png ]; then
  pid=$(cat "$work/pid")
  io() { sed -n "s/^$1: //p" "/proc/$pid/io"; }
  bytes_before=$(io wchar)
  writes_before=$(io syscw)
  for _ in $(seq 10); do
    note_held_objects
    sleep 0.1
  done
  bytes=$(($(io wchar) - bytes_before))
  writes=$(($(io syscw) - writes_before))
  [ "$writes" -gt 0 ] || fail "kestra1 wrote nothing in 1 s"
  echo "kestra1 wrote $bytes bytes in $writes writes in 1 s"
  if [ "$case_name" = kitty ]; then
    [ $((bytes / writes)) -gt 50000 ] || fail "the frames do not go through shared memory"
  else
    [ $((bytes / writes)) -lt 20000 ] || fail "the frames do not go as PNG"
  fi
fi

note_held_objects
if [ "$end_kind" = segv ]; then
  kill -SEGV "$(cat "$work/pid")"
  # Dead of the signal; a sanitizer that handles it itself reports it and
  # exits with 1.
  expected_code="$((128 + 11)) 1"
else
  xdotool windowfocus --sync "$window"
  esc_held=$(date +%s.%N)
  xdotool keydown Escape
  expected_code=0
  if [ -n "$link_rate" ]; then
    # What the link still holds is a frame or two, and the end's restore
    # comes right after: how long it takes is printed, and that the picture
    # goes is checked below.
    for _ in $(seq 100); do
      shot_started=$(date +%s.%N)
      import -window root -depth 8 "ppm:$work/shot.ppm"
      "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" none >/dev/null 2>&1 && break
    done
    gone=$(awk -v h="$esc_held" -v now="$shot_started" 'BEGIN { printf "%.3f", now - h }')
    echo "the picture gone $gone s after Esc was held"
  fi
fi
for _ in $(seq 200); do
  [ -e "$work/code" ] && break
  sleep 0.05
done
[ "$end_kind" = segv ] || xdotool keyup Escape
[ -e "$work/code" ] || fail "kestra1 did not end"
[[ " $expected_code " == *" $(cat "$work/code") "* ]] ||
  fail "exit code $(cat "$work/code"), not $expected_code"
[ "$end_kind" = segv ] || [ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
# The same modes; only the size is the resized window's.
diff <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/stty-before") \
  <(sed 's/rows [0-9]*; columns [0-9]*;//' "$work/stty-after") >&2 || fail "stty -a differs after the run"
if [ "$case_name" = kitty ] || [ "$case_name" = kitty-png ]; then
  # Asked nothing it does not know: kitty logs what it cannot parse.
  ! grep -m1 'PARSE ERROR' "$work/terminal.log" >&2 || fail "kitty could not parse what it was sent"
fi
grep -q ' rgb:' "$work/palette-before" ||
  fail "the terminal did not report its colours: $(cat "$work/palette-before.err")"
diff "$work/palette-before" "$work/palette-after" >&2 ||
  fail "the terminal's colours are not as before $(cat "$work/palette-after.err")"
for object in $held_objects; do
  [ ! -e "$object" ] || fail "shared memory is left: $object"
done
echo "shared memory held during the run and gone after: $(echo "$held_objects" | wc -w) objects"
# The terminal repaints on its own time; a loaded machine may take a while.
left=yes
for _ in $(seq 30); do
  sleep 0.1
  import -window root -depth 8 "ppm:$work/shot.ppm"
  if "$picture_check" "$work/shot.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" none >"$work/check.log" 2>&1; then
    left=
    break
  fi
done
cat "$work/check.log"
[ -z "$left" ] || fail "the picture is still there"
if [ -n "$link_rate" ]; then
  tail -n1 "$work/link.log"
  read -r _ _ frames seconds most_in_link < <(tail -n1 "$work/link.log")
  [ "${most_in_link:-}" -ge 0 ] 2>/dev/null || fail "the link stand-in wrote no count"
  echo "$frames frames reached the terminal in $seconds s, at most $most_in_link on the link at once"
  # The most the program lets be on their way (its answer window's most,
  # 8), and the end's own question after them.
  [ "$most_in_link" -le 9 ] || fail "$most_in_link frames were in the link at once"
  least_frames=${KESTRA1_TEST_LEAST_LINK_FRAMES:-10}
  [ "$frames" -ge "$least_frames" ] || fail "only $frames frames reached the terminal, not $least_frames"
fi
echo "PASS"
