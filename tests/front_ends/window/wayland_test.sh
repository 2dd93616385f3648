#!/usr/bin/env bash
# kestra1 on Wayland, with only WAYLAND_DISPLAY to go by.
# Usage: wayland_test.sh KESTRA1 PICTURE_CHECK CASE
#   window          weston inside Xvfb: a native window shows frames the
#                   program computes, 4:3 and crisp; Esc held ends it with
#                   exit code 0
#   no-seat         weston without any input seat: no crash, also with
#                   SDL_VIDEODRIVER=wayland; with nothing else to show it
#                   on, the run-time error report, exit code 5, after one
#                   line that says there is no seat
#   no-seat-x11     the same with an X display there too: a window on X11
#   lost-kill       weston killed with SIGKILL under the window: one line on
#                   standard error and exit code 1, as a lost X server gives
#   lost-term       the same with weston ended by SIGTERM
kestra1=$1
picture_check=$2
case_name=$3
source "$(dirname "$0")/xvfb_session.sh"

weston_pid=
protocol_log_pid=
stop_weston() {
  local pid
  for pid in "$protocol_log_pid" "$weston_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  stop_started_processes
}
trap stop_weston EXIT

# SDL's Wayland driver leaves its keymap and the libraries it loaded
# behind at exit, in libraries already unloaded, which no suppression can
# name; the leak check is the X11 tests'.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=kestra1-test
# A black desktop without a panel: only kestra1's window is not black.
printf '[shell]\nbackground-color=0xff000000\npanel-position=none\n' >"$work/weston.ini"

start_weston() { # BACKEND [OPTION...]
  weston --backend="$1" --socket="$socket" --config="$work/weston.ini" --idle-time=0 "${@:2}" \
    >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && return 0
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/weston.log" >&2
  fail "weston did not start"
}

# libdecor says on standard error when it has no decoration plugin.
other_errors() {
  grep -v -e '^Couldn.t open plugin directory' -e '^No plugins found, falling back on no decorations' \
    "$work/err" || true
}

case "$case_name" in
  window)
    start_xvfb
    started=$(date +%s)
    start_weston x11-backend.so --use-pixman --width=1024 --height=768 --debug
    # Keys typed on the X server reach weston while its window has the X
    # focus, and weston gives them to the Wayland window it has activated,
    # the one just mapped. The X focus goes to weston's window before
    # kestra1 starts and stays there: each change of it makes weston drop
    # its keyboard focus, and a loaded weston now and then loses the news
    # that it came back, leaving kestra1 without keys for good.
    weston_window=
    for _ in $(seq 200); do
      weston_window=$(xwininfo -root -children | awk '/"Weston Compositor/ { print $1; exit }')
      [ -n "$weston_window" ] && break
      sleep 0.1
    done
    [ -n "$weston_window" ] || fail "weston's window did not appear"
    xdotool windowfocus --sync "$weston_window"
    # Weston's record of every protocol message (the --debug it runs with
    # lets a client read it): it tells when kestra1's keyboard has the focus.
    env -u DISPLAY WAYLAND_DISPLAY="$socket" weston-debug proto >"$work/protocol.log" 2>&1 &
    protocol_log_pid=$!
    # It records from when weston has taken its subscription: until a
    # client's messages show, one more client is run.
    for _ in $(seq 100); do
      (cd "$work" && env -u DISPLAY WAYLAND_DISPLAY="$socket" weston-screenshooter) >/dev/null 2>&1 || true
      [ -s "$work/protocol.log" ] && break
      sleep 0.1
    done
    [ -s "$work/protocol.log" ] || fail "weston-debug records no protocol messages"
    start_kestra1 env -u DISPLAY WAYLAND_DISPLAY="$socket"
    # The default window on a 1024 x 768 desktop: 2 x 320 by 2 x 240, wherever
    # weston places it; weston's screenshot of its output is the check.
    # Up to 20 s: on a loaded machine weston and the screenshots are slow.
    found=
    for _ in $(seq 100); do
      sleep 0.2
      kill -0 "$kestra1_pid" 2>/dev/null || { wait_for_end 1; fail "kestra1 ended, exit code $kestra1_status"; }
      rm -f "$work"/wayland-screenshot-*.png
      (cd "$work" && env -u DISPLAY WAYLAND_DISPLAY="$socket" weston-screenshooter) >/dev/null 2>&1 || continue
      shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1)
      [ -n "$shot" ] || continue
      convert "$shot" -depth 8 "ppm:$work/shot.ppm"
      # Weston draws its pointer where it likes, also over the window.
      if "$picture_check" --pointer "$work/shot.ppm" find find 640 480 \
        $((70 * ($(date +%s) - started + 2))) >"$work/check.out" 2>"$work/check.log"; then
        found=yes
        break
      fi
    done
    [ -n "$found" ] || { cat "$work/check.log" >&2 || true; fail "no frame in weston's screenshot"; }
    # The keyboard focus reaches kestra1 when weston activates its window;
    # up to 30 s, a loaded weston being slow.
    for _ in $(seq 300); do
      grep -q ' ev wl_keyboard@[0-9]*\.enter(' "$work/protocol.log" && break
      sleep 0.1
    done
    grep -q ' ev wl_keyboard@[0-9]*\.enter(' "$work/protocol.log" ||
      fail "weston never gave kestra1's window the keyboard focus"
    # A loaded weston can take a press and its release together, which is
    # a tap too short for the program to see, so Esc is held for 1.5 s
    # until kestra1 ends, at most six times.
    for _ in $(seq 6); do
      xdotool keydown Escape
      sleep 1.5
      xdotool keyup Escape
      kill -0 "$kestra1_pid" 2>/dev/null || break
    done
    wait_for_end 1
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
    [ ! -s "$work/out" ] || fail "kestra1 wrote to standard output"
    [ -z "$(other_errors)" ] || fail "kestra1 wrote to standard error: $(other_errors)"
    ;;
  lost-kill | lost-term)
    start_xvfb
    start_weston x11-backend.so --use-pixman --width=1024 --height=768
    start_kestra1 env -u DISPLAY -u TERM WAYLAND_DISPLAY="$socket"
    # Its window is up once weston lists a second client's surface; the
    # program running a few seconds is enough for SDL to have drawn.
    expect_running_for 3
    if [ "$case_name" = lost-kill ]; then
      kill -KILL "$weston_pid"
    else
      kill -TERM "$weston_pid"
    fi
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=
    wait_for_end 10
    [ "$kestra1_status" -eq 1 ] || fail "exit code $kestra1_status, not 1"
    [ "$(other_errors | grep -c .)" -eq 1 ] &&
      other_errors | grep -q "^kestra1: lost the Wayland display $socket: " ||
      fail "standard error is not one line that says the display was lost: $(other_errors)"
    ;;
  no-seat | no-seat-x11)
    start_weston headless-backend.so --use-pixman
    if [ "$case_name" = no-seat-x11 ]; then
      start_xvfb
      start_kestra1 env WAYLAND_DISPLAY="$socket"
      wait_for_window >/dev/null
      kill -TERM "$kestra1_pid"
      wait_for_end 2
      [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status, not 0"
      [ -z "$(other_errors)" ] || fail "kestra1 wrote to standard error: $(other_errors)"
    else
      # Also when the user asks SDL for its Wayland driver by name.
      for asked in "" wayland; do
        start_kestra1 env -u DISPLAY -u TERM ${asked:+SDL_VIDEODRIVER=$asked} WAYLAND_DISPLAY="$socket"
        wait_for_end 5
        [ "$kestra1_status" -eq 5 ] || fail "exit code $kestra1_status, not 5 (139 is a crash)"
        grep -q 'Illegal function call in module KESTRA1' "$work/out" ||
          fail "no run-time error report${asked:+ with SDL_VIDEODRIVER=$asked}"
        # The one line that says why.
        [ "$(other_errors | grep -c .)" -eq 1 ] &&
          other_errors | grep -q "^kestra1: no window on WAYLAND_DISPLAY=$socket: .*no input seat" ||
          fail "standard error does not say there is no seat: $(other_errors)"
      done
    fi
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS"
