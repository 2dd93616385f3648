#!/usr/bin/env bash
# kestra1 as a screen saver and a wallpaper in a Wayland compositor's layers,
# with only WAYLAND_DISPLAY to go by.
# Usage: layer_shell_test.sh KESTRA1 PICTURE_CHECK CASE
#   root           sway with two outputs of different sizes and a window on
#                  the second: --root shows a frame the program computes on
#                  each output, over the window, at the output's largest 4:3
#                  with black around it; no window of its own in sway's
#                  tree; sway's idle timer still runs out; SIGTERM ends it
#                  with exit code 0 and takes the picture off every output
#   wallpaper      the same with --wallpaper, below the window; an output
#                  added later gets the picture, and so does one switched
#                  off and on again
#   unseen         --wallpaper under a fullscreen window, where sway asks
#                  for no frames of it: nothing is committed; the window
#                  gone, the picture is there again, the frame of its time
#   scale          an output at twice the scale: the buffers have the
#                  output's own pixels, said to be of scale 2
#   lost           sway killed (SIGKILL, SIGTERM) under --wallpaper: one
#                  line, exit code 1
#   no-layer-shell weston, which has no layer shell: one line that says so,
#                  the run-time error report, exit code 5; the same where
#                  WAYLAND_DISPLAY names no compositor at all
kestra1=$1
picture_check=$2
case_name=$3
# The test's folder, fail, start_kestra1 and the ways to wait for its end;
# no X server is started.
source "$(dirname "$0")/../window/xvfb_session.sh"

compositor_pid=
idle_pid=
stop_compositor() {
  for pid in "$idle_pid" "$compositor_pid"; do
    if [ -n "$pid" ]; then
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  stop_started_processes
}
trap stop_compositor EXIT

# sway and weston's own checks refuse root: when the tests run as root the
# compositor runs as nobody, in a runtime folder of that user's.
chmod 755 "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/home"
as_compositor_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  as_compositor_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups env)
  chown "$(id -u nobody):$(id -g nobody)" "$XDG_RUNTIME_DIR" "$work/home"
fi
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XSCREENSAVER_WINDOW
socket=kestra1-test

wait_for_socket() {
  for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && return 0
    kill -0 "$compositor_pid" 2>/dev/null || break
    sleep 0.05
  done
  fail "the compositor did not start"
}

# sway on the headless backend, drawing on the processor, without X, its
# IPC socket where the test names it; no bar and no background program,
# so that kestra1's surfaces are the only layer surfaces.
start_sway() {
  printf 'xwayland disable\n' >"$work/sway.config"
  chmod 644 "$work/sway.config"
  export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.sock
  "${as_compositor_user[@]}" HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 SWAYSOCK="$SWAYSOCK" \
    WAYLAND_DISPLAY= sway -c "$work/sway.config" >"$work/compositor.log" 2>&1 &
  compositor_pid=$!
  for _ in $(seq 200); do
    if [ -S "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1; then
      break
    fi
    kill -0 "$compositor_pid" 2>/dev/null || fail "sway did not start"
    sleep 0.05
  done
  swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer on $SWAYSOCK"
  # sway names its Wayland socket itself.
  local name
  name=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n1)
  socket=$name
  export WAYLAND_DISPLAY=$socket
}

# An output of the headless backend, at a mode of its own.
add_output() { # NAME WIDTHxHEIGHT
  swaymsg create_output >/dev/null
  for _ in $(seq 100); do
    swaymsg -t get_outputs | jq -r '.[].name' | grep -qx "$1" && break
    sleep 0.05
  done
  swaymsg output "$1" mode "$2" >/dev/null
}

started=$(date +%s)
# One output's screenshot as a PPM.
shoot() { # OUTPUT
  rm -f "$work/shot.png" "$work/shot.ppm"
  grim -o "$1" "$work/shot.png" 2>/dev/null && convert "$work/shot.png" -depth 8 "ppm:$work/shot.ppm"
}
# Whether an output shows a frame of the program, the picture the largest
# centred 4:3 rectangle of WIDTH x HEIGHT, black around it.
shows_frame() { # OUTPUT WIDTH HEIGHT
  shoot "$1" || return 1
  # No frame can be later than 70 a second since the start.
  "$picture_check" "$work/shot.ppm" 0 0 "$2" "$3" $((70 * ($(date +%s) - started + 2))) \
    >"$work/check.out" 2>"$work/check.log"
}
expect_frame() { # OUTPUT WIDTH HEIGHT
  # Up to 20 s: on a loaded machine sway and the screenshots are slow.
  for _ in $(seq 100); do
    shows_frame "$@" && return 0
    kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended while $1 was awaited"
    sleep 0.2
  done
  cat "$work/check.log" >&2 || true
  fail "no frame of the program on $1"
}
# The number of colours on an output: 1 where it shows nothing but the
# compositor's own background.
colours_on() { # OUTPUT
  shoot "$1" || fail "no screenshot of $1"
  convert "$work/shot.ppm" -unique-colors -format '%w' info:
}

# A window of another program's: weston's flower, drawn once in shared
# memory, which sway tiles over the whole of the output it is started on.
start_window_on() { # OUTPUT
  swaymsg focus output "$1" >/dev/null
  swaymsg exec weston-flower >/dev/null
  for _ in $(seq 100); do
    [ "$(swaymsg -t get_tree | jq '[recurse(.nodes[]?) | select(.type == "con" and .pid != null)] | length')" -gt 0 ] &&
      return 0
    sleep 0.05
  done
  fail "the window of weston-flower did not appear"
}
# A command for the window, which has the focus: nothing of kestra1's
# takes it.
window_command() { # COMMAND...
  swaymsg "$@" >/dev/null || fail "swaymsg $* failed"
}

# Nothing of kestra1 among sway's windows: its surfaces are layers.
expect_no_window_in_tree() {
  local pid=$1 windows
  windows=$(swaymsg -t get_tree | jq --argjson pid "$pid" '[recurse(.nodes[]?, .floating_nodes[]?) | select(.pid == $pid)] | length')
  [ "$windows" -eq 0 ] || fail "sway's tree holds $windows window(s) of kestra1"
}

# sway's idle timer runs out though the picture is shown.
expect_idle_timer_runs_out() {
  "${as_compositor_user[@]}" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$socket" \
    swayidle timeout 1 "touch $work/home/idle" >"$work/idle.log" 2>&1 &
  idle_pid=$!
  for _ in $(seq 200); do
    [ -e "$work/home/idle" ] && break
    sleep 0.05
  done
  kill "$idle_pid" 2>/dev/null || true
  wait "$idle_pid" 2>/dev/null || true
  idle_pid=
  [ -e "$work/home/idle" ] || fail "the idle timer did not run out while kestra1 ran"
}

case "$case_name" in
  root | wallpaper)
    start_sway
    swaymsg output HEADLESS-1 mode 1280x720 >/dev/null
    add_output HEADLESS-2 1000x900
    start_window_on HEADLESS-2
    [ "$(colours_on HEADLESS-1)" -eq 1 ] || fail "HEADLESS-1 is not empty before kestra1"
    kestra1_args=("--$case_name")
    start_kestra1
    expect_frame HEADLESS-1 1280 720
    if [ "$case_name" = root ]; then
      expect_frame HEADLESS-2 1000 900
    else
      # Below the window: the window is all there is to see on that output.
      # Every output is drawn at the same refresh, so by now this one has
      # been drawn too.
      shows_frame HEADLESS-2 1000 900 && fail "the wallpaper shows over the window"
      [ "$(colours_on HEADLESS-2)" -gt 1 ] || fail "HEADLESS-2 does not show the window"
      window_command kill
      expect_frame HEADLESS-2 1000 900
      # Outputs that come and go are followed.
      add_output HEADLESS-3 640x480
      expect_frame HEADLESS-3 640 480
      swaymsg output HEADLESS-1 disable >/dev/null
      swaymsg output HEADLESS-1 enable >/dev/null
      swaymsg output HEADLESS-1 mode 1024x768 >/dev/null
      expect_frame HEADLESS-1 1024 768
    fi
    expect_no_window_in_tree "$kestra1_pid"
    expect_idle_timer_runs_out
    kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended by itself"
    expect_sigterm_end
    # The picture is gone from every output: what is left is sway's empty
    # background, or the window.
    while read -r output width height; do
      for _ in $(seq 50); do
        if [ "$case_name" = root ] && [ "$output" = HEADLESS-2 ]; then
          ! shows_frame "$output" "$width" "$height" && [ "$(colours_on "$output")" -gt 1 ] && break
        else
          [ "$(colours_on "$output")" -eq 1 ] && break
        fi
        sleep 0.1
      done || true
      if [ "$case_name" = root ] && [ "$output" = HEADLESS-2 ]; then
        ! shows_frame "$output" "$width" "$height" || fail "the picture stays over the window on $output"
        [ "$(colours_on "$output")" -gt 1 ] || fail "the window on $output is not shown again"
      else
        [ "$(colours_on "$output")" -eq 1 ] || fail "something of the picture stays on $output"
      fi
    done < <(swaymsg -t get_outputs | jq -r '.[] | select(.active) | "\(.name) \(.rect.width) \(.rect.height)"')
    ;;
  unseen)
    start_sway
    swaymsg output HEADLESS-1 mode 800x600 >/dev/null
    # libwayland's log of the requests on standard error: each commit is
    # a line.
    kestra1_args=(--wallpaper)
    start_kestra1 env WAYLAND_DEBUG=client
    expect_frame HEADLESS-1 800 600
    frame_shown() { sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check.out"; }
    hidden_frame=$(frame_shown)
    commits() { grep -c 'wl_surface@[0-9]*\.commit()' "$work/err" || true; }
    start_window_on HEADLESS-1
    window_command fullscreen enable
    # Until sway has put the window over it and stopped asking for frames
    # (no commit for half a second), however long a loaded sway takes; one
    # that never stops is counted below all the same.
    for _ in $(seq 40); do
      before=$(commits)
      sleep 0.5
      [ "$(commits)" -ne "$before" ] || break
    done
    before=$(commits)
    sleep 2
    hidden_commits=$(($(commits) - before))
    # One may still be on its way when the window covers it.
    [ "$hidden_commits" -le 1 ] || fail "$hidden_commits commits in 2 s under a fullscreen window"
    window_command kill
    # The program kept its own time meanwhile: once it has drawn again
    # (until then sway shows the last picture it had), the frame shown is
    # more than 20 later. Hidden for more than 2.5 s, that is 175 frames at
    # 70 a second, and more than 20 at a tenth of that pace; a program that
    # stopped while hidden shows the next one or two.
    kept_time() { [ "$shown_frame" -gt $((hidden_frame + 20)) ]; }
    shown_frame=0
    for _ in $(seq 50); do
      shows_frame HEADLESS-1 800 600 && shown_frame=$(frame_shown) && kept_time && break
      sleep 0.1
    done
    kept_time ||
      fail "frame $shown_frame after frame $hidden_frame: the program did not keep its time while hidden"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    ;;
  scale)
    start_sway
    swaymsg output HEADLESS-1 mode 800x600 scale 2 >/dev/null
    kestra1_args=(--wallpaper)
    start_kestra1 env WAYLAND_DEBUG=client
    expect_frame HEADLESS-1 800 600
    # The screenshot cannot tell a buffer of half the size that sway
    # enlarges: at every frame pixel's centre the colour is the same. The
    # requests can.
    grep -q 'wl_surface@[0-9]*\.set_buffer_scale(2)' "$work/err" || fail "no buffer scale of 2 set"
    grep -q 'wl_shm_pool@[0-9]*\.create_buffer(new id wl_buffer@[0-9]*, 0, 800, 600, 3200, ' "$work/err" ||
      fail "no buffer of the output's 800 x 600 pixels"
    ! grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 400, 300, ' "$work/err" ||
      fail "a buffer of 400 x 300 pixels, the output's size in surface coordinates"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    ;;
  lost)
    # Killed, or ended as a session ends it.
    for signal in KILL TERM; do
      start_sway
      kestra1_args=(--wallpaper)
      start_kestra1
      expect_frame HEADLESS-1 "$(swaymsg -t get_outputs | jq '.[0].rect.width')" \
        "$(swaymsg -t get_outputs | jq '.[0].rect.height')"
      kill "-$signal" "$compositor_pid"
      wait "$compositor_pid" 2>/dev/null || true
      compositor_pid=
      wait_for_end 5
      [ "$kestra1_status" -eq 1 ] || fail "exit code $kestra1_status when sway got SIG$signal, not 1"
      [ "$(grep -c . "$work/err")" -eq 1 ] &&
        grep -q "^kestra1: lost the Wayland compositor on WAYLAND_DISPLAY=$socket: " "$work/err" ||
        fail "standard error does not say in one line that the compositor went away (SIG$signal)"
      rm -f "$XDG_RUNTIME_DIR"/wayland-* "$SWAYSOCK"
    done
    ;;
  no-layer-shell)
    printf '[core]\nidle-time=0\n' >"$work/weston.ini"
    chmod 644 "$work/weston.ini"
    "${as_compositor_user[@]}" HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
      weston --backend=headless-backend.so --use-pixman --socket="$socket" --config="$work/weston.ini" \
      >"$work/compositor.log" 2>&1 &
    compositor_pid=$!
    wait_for_socket
    export WAYLAND_DISPLAY=$socket
    for mode in --root --wallpaper; do
      kestra1_args=("$mode")
      start_kestra1
      wait_for_end 10
      [ "$kestra1_status" -eq 5 ] || fail "kestra1 $mode: exit code $kestra1_status, not 5"
      grep -q 'Illegal function call in module KESTRA1' "$work/out" ||
        fail "kestra1 $mode: no run-time error report"
      [ "$(grep -c . "$work/err")" -eq 1 ] &&
        grep -q "^kestra1: the Wayland compositor on WAYLAND_DISPLAY=$socket has no layer shell" "$work/err" ||
        fail "kestra1 $mode: standard error does not say in one line that there is no layer shell"
    done
    export WAYLAND_DISPLAY=no-such-compositor
    kestra1_args=(--root)
    start_kestra1
    wait_for_end 10
    [ "$kestra1_status" -eq 5 ] || fail "kestra1 --root without a compositor: exit code $kestra1_status, not 5"
    grep -q 'Illegal function call in module KESTRA1' "$work/out" || fail "no run-time error report without a compositor"
    [ "$(grep -c . "$work/err")" -eq 1 ] &&
      grep -q "^kestra1: cannot reach the Wayland compositor on WAYLAND_DISPLAY=no-such-compositor: " "$work/err" ||
      fail "standard error does not say in one line that there is no compositor"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS"
