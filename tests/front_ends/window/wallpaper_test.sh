#!/usr/bin/env bash
# kestra1 --wallpaper on an X display with a window manager (openbox): a
# window of the desktop's type, below a normal window that is opened and
# raised after it, the picture at the monitor's largest 4:3 where no window
# covers it; SIGTERM ends it with exit code 0 and takes the window away.
# Usage: wallpaper_test.sh KESTRA1 PICTURE_CHECK STAND_IN_WINDOW
kestra1=$1
picture_check=$2
stand_in_window=$3
source "$(dirname "$0")/xvfb_session.sh"

manager_pid=
stop_all() {
  exec 6>&- 7>&- 2>/dev/null || true
  if [ -n "$manager_pid" ]; then
    kill "$manager_pid" 2>/dev/null || true
    wait "$manager_pid" 2>/dev/null || true
  fi
  stop_started_processes
}
trap stop_all EXIT

start_xvfb
started=$(date +%s)
openbox --sm-disable >"$work/openbox.log" 2>&1 &
manager_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
# openbox names itself before it has loaded its theme and serves the
# windows that ask to be shown, which on a loaded machine can take seconds:
# a window of the test's own, shown, says it serves. (stand_in_window
# prints its id once its window is in sight.) An openbox that had to read
# fonts at its start (a font cache missing, as on a machine just
# installed) can leave that first request unread until something else
# happens on the display: a property set on the root window each second
# is that something, and changes nothing of what is tested.
mkfifo "$work/probe_hold"
"$stand_in_window" 10 10 50 50 <"$work/probe_hold" >"$work/probe" 2>"$work/probe.err" &
probe_pid=$!
exec 7>"$work/probe_hold"
for tenth in $(seq 350); do
  [ -s "$work/probe" ] && break
  kill -0 "$probe_pid" 2>/dev/null || break
  [ $((tenth % 10)) -ne 0 ] || xprop -root -f _KESTRA1_TEST_NUDGE 32c -set _KESTRA1_TEST_NUDGE "$tenth"
  sleep 0.1
done
exec 7>&-
wait "$probe_pid" || true
if [ ! -s "$work/probe" ]; then
  {
    echo "--- openbox is $(sed -n 's/^State:[[:space:]]*//p' /proc/"$manager_pid"/status 2>/dev/null)," \
      "waiting in $(cat /proc/"$manager_pid"/wchan 2>/dev/null)"
    echo "--- managed: $(xprop -root _NET_CLIENT_LIST 2>&1)"
    echo "--- the root's children:"
    xwininfo -root -children 2>&1 | tail -n +5
  } >&2
  fail "openbox shows no window: $(cat "$work/probe.err") $(tail -n 5 "$work/openbox.log")"
fi

# What there was when the wallpaper did not come: which windows, where
# openbox and kestra1 were waiting, what openbox said.
say_why_no_wallpaper() {
  {
    echo "--- windows named kestra1, shown or not: $(xdotool search --name kestra1 2>/dev/null | tr '\n' ' ')"
    echo "--- managed: $(xprop -root _NET_CLIENT_LIST 2>&1)"
    echo "--- openbox waits in $(cat /proc/"$manager_pid"/wchan 2>/dev/null), kestra1 in $(cat /proc/"$kestra1_pid"/wchan 2>/dev/null)"
    echo "--- openbox.log:"
    tail -n 20 "$work/openbox.log"
  } >&2
}

kestra1_args=(--wallpaper)
start_kestra1
wallpaper=
for _ in $(seq 300); do
  wallpaper=$(xdotool search --onlyvisible --name '^kestra1 wallpaper$' 2>/dev/null | head -n1) && [ -n "$wallpaper" ] && break
  kill -0 "$kestra1_pid" 2>/dev/null || { wait_for_end 1; fail "kestra1 ended, exit code $kestra1_status"; }
  sleep 0.1
done
[ -n "$wallpaper" ] || { say_why_no_wallpaper; fail "no wallpaper window appeared"; }
xprop -id "$wallpaper" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DESKTOP$' ||
  fail "the window's type is $(xprop -id "$wallpaper" _NET_WM_WINDOW_TYPE)"

# The whole screen is the one monitor: the picture fills its 4:3 part.
check_screen() { # X Y WIDTH HEIGHT of the screen part to check
  for _ in $(seq 40); do
    sleep 0.1
    import -window root -depth 8 "ppm:$work/shot.ppm"
    if "$picture_check" "$work/shot.ppm" "$@" $((70 * ($(date +%s) - started + 2))) >"$work/check" 2>&1; then
      return 0
    fi
  done
  cat "$work/check" >&2
  fail "the screen does not show a frame at $*"
}
check_screen 0 0 1280 1024

# A normal window opened after it, and the wallpaper asked to come up: it
# stays below.
mkfifo "$work/hold"
"$stand_in_window" 100 100 400 300 <"$work/hold" >"$work/window" &
exec 6>"$work/hold"
for _ in $(seq 350); do
  [ -s "$work/window" ] && break
  sleep 0.1
done
normal=$(head -n1 "$work/window")
[ -n "$normal" ] || fail "the normal window did not start"
xdotool windowraise "$wallpaper" 2>/dev/null || true
# openbox takes the raise in its own time: a moment for it, then the order
# once it lists both windows.
sleep 0.5
# _NET_CLIENT_LIST_STACKING lists the managed windows from the bottom up.
position_of() { local i=0 id; for id in $stacking; do [ $((id)) -eq $(($1)) ] && { echo $i; return; }; i=$((i + 1)); done; echo -1; }
for _ in $(seq 100); do
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  wallpaper_at=$(position_of "$wallpaper")
  normal_at=$(position_of "$normal")
  [ "$wallpaper_at" -ge 0 ] && [ "$normal_at" -ge 0 ] && break
  sleep 0.1
done
[ "$wallpaper_at" -ge 0 ] && [ "$normal_at" -ge 0 ] ||
  fail "openbox does not list both windows: $stacking (wallpaper $wallpaper, window $normal)"
[ "$wallpaper_at" -lt "$normal_at" ] || fail "the wallpaper is above the normal window: $stacking"
# What the screen shows: the normal window's own background over it, the
# picture beside it (the part right of the window, from the picture's top).
pixel_at() { import -window root -depth 8 -crop "1x1+$1+$2" "rgb:-" | od -An -tx1 | tr -d ' \n'; }
eval "$(xdotool getwindowgeometry --shell "$normal")"
[ "$(pixel_at $((X + 200)) $((Y + 150)))" = 336699 ] ||
  fail "the normal window shows $(pixel_at $((X + 200)) $((Y + 150))), not its own background"

kill -TERM "$kestra1_pid"
wait_for_end 5
[ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
[ ! -s "$work/out" ] || fail "kestra1 wrote to standard output"
[ ! -s "$work/err" ] || fail "kestra1 wrote to standard error"
if xdotool search --name '^kestra1 wallpaper$' >/dev/null 2>&1; then
  fail "the wallpaper window is still there after the end"
fi
echo "PASS"
