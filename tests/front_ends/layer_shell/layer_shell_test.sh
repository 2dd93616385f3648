#!/usr/bin/env bash
# kestra1 as a screen saver and a wallpaper in a Wayland compositor's layers,
# with only WAYLAND_DISPLAY to go by.
# Usage: layer_shell_test.sh KESTRA1 PICTURE_CHECK CASE SILENT_SOCKET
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
#   fractional     an output at scale 1.5, which sway 1.7 tells its clients
#                  is 2: buffers of the mode's 1920 x 1080 pixels shown at
#                  the surface's 1280 x 720 through a viewport, the picture
#                  exact at every pixel centre
#   lost           sway killed (SIGKILL, SIGTERM) under --wallpaper: one
#                  line, exit code 1
#   rates          outputs at 60 and 6 Hz and one of 3840 x 2160: from the
#                  requests and events, every frame sway asks for gets a
#                  picture, each output at its own rate, the 4K one in
#                  buffers of its own 3840 x 2160 pixels
#   swaybg         sway drawing its configured background with swaybg, which
#                  started before kestra1 and then after it: --wallpaper is
#                  seen over it either way; the wallpaper's surfaces are in
#                  the bottom layer and take no input (an empty input
#                  region), the screen saver's take the pointer and no key
#   silent         a socket that takes the connection and never answers,
#                  and a stopped sway (SIGSTOP): one line, the run-time error
#                  report, exit code 5; sway stopped under a running
#                  --wallpaper: one line that it is taken as lost, exit 1
#   calm           --root --calm: after a few seconds the frame shown is past
#                  the first, yet none that 36 frames a second since
#                  the start could not have reached (its own pace would be
#                  about twice as far)
#   outputs        --output: names no output has are refused before anything
#                  is shown (exit code 2, one line naming the outputs there
#                  are); of two outputs only the one named gets the picture,
#                  one named that is not there yet is said in one line and
#                  gets the picture when it comes, one not named that comes
#                  gets none
#   fill           --fill on a wide and a tall output: the picture covers
#                  each, centred, cut off evenly, every frame pixel exact at
#                  its centre
#   integer        --integer: on an output of 2000 x 1300 the picture is
#                  1600 x 1200, each frame pixel 5 x 6 pixels, black
#                  around; on one under 1600 x 1200, the largest 4:3
#   no-layer-shell weston, which has no layer shell: one line that says so,
#                  the run-time error report, exit code 5; the same where
#                  WAYLAND_DISPLAY names no compositor at all
kestra1=$1
picture_check=$2
case_name=$3
silent_socket=$4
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
  printf 'xwayland disable\n%s\n' "${sway_config_extra:-}" >"$work/sway.config"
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
  # No frame can be later than 70 a second since the start (36 calm).
  "$picture_check" ${placement:+"$placement"} "$work/shot.ppm" 0 0 "$2" "$3" $((${frames_a_second:-70} * ($(date +%s) - started + 2))) \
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
  calm)
    start_sway
    swaymsg output HEADLESS-1 mode 800x600 >/dev/null
    kestra1_args=(--root --calm)
    start_kestra1
    sleep 6
    frames_a_second=36 expect_frame HEADLESS-1 800 600
    shown=$(sed -n 's/^the picture is frame \([0-9]*\) .*/\1/p' "$work/check.out")
    [ "${shown:-0}" -gt 1 ] || fail "frame ${shown:-none} shown after 6 s: the picture does not move"
    echo "calm: frame $shown after 6 s"
    expect_sigterm_end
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
  fractional)
    start_sway
    swaymsg output HEADLESS-1 mode 1920x1080 scale 1.5 >/dev/null
    kestra1_args=(--wallpaper)
    start_kestra1 env WAYLAND_DEBUG=client
    expect_frame HEADLESS-1 1920 1080
    grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 1920, 1080, 7680, ' "$work/err" ||
      fail "no buffer of the mode's 1920 x 1080 pixels"
    ! grep -q 'create_buffer(new id wl_buffer@[0-9]*, 0, 2560, 1440, ' "$work/err" ||
      fail "a buffer of 2560 x 1440 pixels, more than the output has"
    grep -q 'wp_viewport@[0-9]*\.set_destination(1280, 720)' "$work/err" ||
      fail "the buffer is not shown at the surface's 1280 x 720"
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
  rates)
    # Per surface, by the width of the buffers attached to it, from the
    # requests and events: its width, the frames sway asked for (frame
    # callbacks done, not the syncs that check sway still answers, which
    # may have the same ids) and the pictures committed, fewest asked first.
    frames_asked_and_committed() {
      awk '
        match($0, /create_buffer\(new id wl_buffer@[0-9]+, 0, [0-9]+/) {
          split(substr($0, RSTART, RLENGTH), f, /[@,]/); width[f[2] + 0] = f[4] + 0 }
        match($0, /wl_surface@[0-9]+\.attach\(wl_buffer@[0-9]+/) {
          split(substr($0, RSTART, RLENGTH), f, /[@.(]/); surface_width[f[2]] = width[f[5] + 0] }
        match($0, /wl_surface@[0-9]+\.frame\(new id wl_callback@[0-9]+/) {
          split(substr($0, RSTART, RLENGTH), f, /[@.(]/); callback[f[5] + 0] = f[2] }
        match($0, /\.sync\(new id wl_callback@[0-9]+/) {
          split(substr($0, RSTART, RLENGTH), f, /@/); delete callback[f[2] + 0] }
        match($0, /wl_surface@[0-9]+\.commit\(\)/) {
          split(substr($0, RSTART, RLENGTH), f, /[@.]/); commits[f[2]]++ }
        $0 !~ / -> / && match($0, /wl_callback@[0-9]+\.done\(/) {
          split(substr($0, RSTART, RLENGTH), f, /[@.]/); if ((f[2] + 0) in callback) asked[callback[f[2] + 0]]++ }
        END { for (s in asked) print surface_width[s], asked[s], commits[s] }
      ' "$work/err" | sort -k2,2n >"$work/rates"
      cat "$work/rates" >&2
      [ "$(wc -l <"$work/rates")" -ge "$1" ] || fail "fewer than $1 surface(s) asking for frames"
      while read -r width asked committed; do
        # Each frame asked got one picture, and none came unasked: the
        # first commit and any after a new size were asked for by the
        # surface being configured; at the end one asked for may still be
        # waiting for a buffer sway gives back, and one for the picture.
        [ "$committed" -ge $((asked - 1)) ] && [ "$committed" -le $((asked + 3)) ] ||
          fail "a surface $width pixels wide: $committed pictures committed for $asked frames asked"
      done <"$work/rates"
    }
    run_wallpaper_for_a_while() { # OUTPUT WIDTH HEIGHT...
      kestra1_args=(--wallpaper)
      start_kestra1 env WAYLAND_DEBUG=client
      while [ $# -gt 0 ]; do
        expect_frame "$1" "$2" "$3"
        shift 3
      done
      sleep 3
      kill -TERM "$kestra1_pid"
      wait_for_end 5
      [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    }
    start_sway
    swaymsg output HEADLESS-1 mode 800x600@60Hz >/dev/null
    add_output HEADLESS-2 800x600@6Hz
    run_wallpaper_for_a_while HEADLESS-1 800 600 HEADLESS-2 800 600
    frames_asked_and_committed 2
    read -r _ slow_asked _ < <(sed -n 1p "$work/rates")
    read -r _ fast_asked _ < <(sed -n 2p "$work/rates")
    # 60 against 6 frames a second over the same time: the counts of
    # frames asked, not a clock, are what is checked.
    [ "$fast_asked" -ge $((slow_asked * 2)) ] ||
      fail "the 60 Hz output asked for $fast_asked frames, the 6 Hz one $slow_asked: not each at its own rate"
    # A 4K output: buffers of its own pixels, a picture for each frame
    # asked. (How many a second is measured, not tested: this build has
    # the sanitizers, and drawing 4K with them holds the other outputs
    # back.)
    swaymsg output HEADLESS-1 mode 3840x2160@60Hz >/dev/null
    run_wallpaper_for_a_while HEADLESS-1 3840 2160
    frames_asked_and_committed 1
    grep -q '^3840 ' "$work/rates" || fail "no surface in buffers 3840 pixels wide"
    ;;
  swaybg)
    # swaybg as sway starts it, with its requests logged: the log says when
    # its background is committed.
    cat >"$work/swaybg" <<EOF_SWAYBG
#!/bin/sh
WAYLAND_DEBUG=client exec swaybg "\$@" 2>>"$work/home/swaybg.log"
EOF_SWAYBG
    chmod 755 "$work/swaybg"
    background='#3366cc'
    swaybg_drawn() { grep -q 'wl_surface@[0-9]*\.commit()' "$work/home/swaybg.log" 2>/dev/null; }
    wait_for_swaybg() {
      for _ in $(seq 200); do
        swaybg_drawn && return 0
        sleep 0.05
      done
      fail "swaybg did not draw its background"
    }
    # The colours at an output's centre and its corner.
    colour_at() { # OUTPUT X Y
      shoot "$1" || fail "no screenshot of $1"
      convert "$work/shot.ppm" -format "%[hex:u.p{$2,$3}]" info: | cut -c1-6 | tr A-F a-f
    }
    layer_surface_requests() { grep -E 'get_layer_surface|set_input_region|create_region|wl_region@[0-9]*\.add|set_keyboard_interactivity' "$work/err"; }
    # swaybg first: its background is on the output before kestra1 starts.
    sway_config_extra="swaybg_command $work/swaybg
output * bg $background solid_color"
    start_sway
    swaymsg output HEADLESS-1 mode 1280x720 >/dev/null
    wait_for_swaybg
    sleep 0.5
    corner=$(colour_at HEADLESS-1 5 5)
    [ "$corner" = 3366cc ] || fail "swaybg's background is not on the output: $corner at a corner"
    kestra1_args=(--wallpaper)
    start_kestra1 env WAYLAND_DEBUG=client
    expect_frame HEADLESS-1 1280 720
    # In the bottom layer (1), with an empty region for input: no area is
    # ever added to the region set.
    layer_surface_requests >"$work/requests"
    grep -q 'get_layer_surface(new id zwlr_layer_surface_v1@[0-9]*, wl_surface@[0-9]*, wl_output@[0-9]*, 1, "kestra1")' "$work/requests" ||
      fail "the wallpaper's surface is not in the bottom layer"
    region=$(sed -n 's/.*create_region(new id wl_region@\([0-9]*\)).*/\1/p' "$work/requests" | head -n1)
    [ -n "$region" ] && grep -q "set_input_region(wl_region@$region)" "$work/requests" ||
      fail "no input region set on the wallpaper's surface"
    ! grep -q 'wl_region@[0-9]*\.add' "$work/requests" || fail "the wallpaper's input region is not empty"
    grep -q 'set_keyboard_interactivity(0)' "$work/requests" || fail "the wallpaper may take the keyboard"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    for _ in $(seq 50); do
      [ "$(colour_at HEADLESS-1 5 5)" = 3366cc ] && break
      sleep 0.1
    done
    [ "$(colour_at HEADLESS-1 5 5)" = 3366cc ] || fail "swaybg's background is not back after the wallpaper"
    # swaybg after kestra1: the background comes (again) while the
    # wallpaper is shown, and the wallpaper stays in view.
    start_kestra1
    expect_frame HEADLESS-1 1280 720
    : >"$work/home/swaybg.log"
    swaymsg output HEADLESS-1 bg '#cc6633' solid_color >/dev/null
    wait_for_swaybg
    sleep 0.5
    expect_frame HEADLESS-1 1280 720
    for _ in 1 2 3; do
      shows_frame HEADLESS-1 1280 720 || fail "the wallpaper is hidden once swaybg draws after it"
      sleep 0.2
    done
    expect_sigterm_end
    for _ in $(seq 50); do
      [ "$(colour_at HEADLESS-1 5 5)" = cc6633 ] && break
      sleep 0.1
    done
    [ "$(colour_at HEADLESS-1 5 5)" = cc6633 ] || fail "swaybg's second background was not drawn"
    # The screen saver: the overlay layer (3), the pointer's (no input
    # region of its own: the whole surface), never the keyboard.
    kestra1_args=(--root)
    start_kestra1 env WAYLAND_DEBUG=client
    expect_frame HEADLESS-1 1280 720
    layer_surface_requests >"$work/requests"
    grep -q 'get_layer_surface(new id zwlr_layer_surface_v1@[0-9]*, wl_surface@[0-9]*, wl_output@[0-9]*, 3, "kestra1")' "$work/requests" ||
      fail "the screen saver's surface is not in the overlay layer"
    ! grep -q 'set_input_region' "$work/requests" || fail "the screen saver gives up the pointer"
    grep -q 'set_keyboard_interactivity(0)' "$work/requests" || fail "the screen saver may take the keyboard"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    ;;
  silent)
    # What a mode set that got no answer leaves: exit code 5, the report,
    # and one line.
    expect_no_answer() { # WHAT
      wait_for_end 15
      [ "$kestra1_status" -eq 5 ] || fail "$1: exit code $kestra1_status, not 5"
      grep -q 'Illegal function call in module KESTRA1' "$work/out" || fail "$1: no run-time error report"
      [ "$(grep -c . "$work/err")" -eq 1 ] &&
        grep -q "^kestra1: the Wayland compositor on WAYLAND_DISPLAY=$WAYLAND_DISPLAY did not answer within 5 s$" "$work/err" ||
        fail "$1: standard error does not say in one line that the compositor did not answer"
    }
    "$silent_socket" "$XDG_RUNTIME_DIR/silent" &
    silent_pid=$!
    idle_pid=$silent_pid  # stopped with the compositor
    wait_for_socket_named() {
      for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/$1" ] && return 0
        sleep 0.05
      done
      fail "no socket $1"
    }
    wait_for_socket_named silent
    export WAYLAND_DISPLAY=silent
    kestra1_args=(--wallpaper)
    start_kestra1
    expect_no_answer "a socket that never answers"
    start_sway
    kill -STOP "$compositor_pid"
    kestra1_args=(--root)
    start_kestra1
    expect_no_answer "a stopped sway"
    kill -CONT "$compositor_pid"
    # Stopped while the wallpaper runs: lost once it has not answered for
    # the bound.
    kestra1_args=(--wallpaper)
    start_kestra1
    expect_frame HEADLESS-1 "$(swaymsg -t get_outputs | jq '.[0].rect.width')" \
      "$(swaymsg -t get_outputs | jq '.[0].rect.height')"
    kill -STOP "$compositor_pid"
    wait_for_end 25
    kill -CONT "$compositor_pid"
    [ "$kestra1_status" -eq 1 ] || fail "exit code $kestra1_status with sway stopped, not 1"
    [ "$(grep -c . "$work/err")" -eq 1 ] &&
      grep -q "^kestra1: the Wayland compositor on WAYLAND_DISPLAY=$WAYLAND_DISPLAY has not answered for 10 s: taken as lost$" "$work/err" ||
      fail "standard error does not say in one line that the stopped compositor is taken as lost"
    ;;
  outputs)
    start_sway
    swaymsg output HEADLESS-1 mode 800x600 >/dev/null
    add_output HEADLESS-2 1000x900
    for mode in --root --wallpaper; do
      kestra1_args=("$mode" --output NOPE,ALSO-NOT)
      start_kestra1
      wait_for_end 20
      [ "$kestra1_status" -eq 2 ] || fail "kestra1 $mode --output NOPE,ALSO-NOT: exit code $kestra1_status, not 2"
      [ "$(cat "$work/err")" = "kestra1: --output NOPE,ALSO-NOT: no such outputs; the compositor's outputs are HEADLESS-1, HEADLESS-2" ] ||
        fail "kestra1 $mode --output NOPE,ALSO-NOT: standard error is '$(cat "$work/err")'"
      [ ! -s "$work/out" ] || fail "kestra1 $mode --output NOPE,ALSO-NOT ran the program"
    done
    kestra1_args=(--root --output HEADLESS-2,HEADLESS-3)
    start_kestra1
    expect_frame HEADLESS-2 1000 900
    [ "$(colours_on HEADLESS-1)" -eq 1 ] || fail "HEADLESS-1, not named, shows something"
    [ "$(cat "$work/err")" = "kestra1: --output HEADLESS-3: not there now (the compositor's outputs are HEADLESS-1, HEADLESS-2); the picture goes there when it comes" ] ||
      fail "standard error is '$(cat "$work/err")'"
    add_output HEADLESS-3 640x480
    expect_frame HEADLESS-3 640 480
    add_output HEADLESS-4 640x480
    # By the time HEADLESS-3's next picture is there, one for HEADLESS-4
    # would have been drawn too.
    expect_frame HEADLESS-3 640 480
    [ "$(colours_on HEADLESS-4)" -eq 1 ] || fail "HEADLESS-4, not named, shows something"
    [ "$(colours_on HEADLESS-1)" -eq 1 ] || fail "HEADLESS-1, not named, shows something"
    kill -TERM "$kestra1_pid"
    wait_for_end 5
    [ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
    ;;
  fill)
    start_sway
    swaymsg output HEADLESS-1 mode 1280x720 >/dev/null
    add_output HEADLESS-2 900x1000
    kestra1_args=(--wallpaper --fill)
    start_kestra1
    placement=--fill expect_frame HEADLESS-1 1280 720
    placement=--fill expect_frame HEADLESS-2 900 1000
    # Not merely a picture at the largest 4:3.
    ! shows_frame HEADLESS-1 1280 720 || fail "HEADLESS-1 shows the picture fit, not filled"
    expect_sigterm_end
    ;;
  integer)
    start_sway
    swaymsg output HEADLESS-1 mode 2000x1300 >/dev/null
    add_output HEADLESS-2 1000x900
    kestra1_args=(--root --integer)
    start_kestra1
    placement=--integer expect_frame HEADLESS-1 2000 1300
    grep -q 'picture 1600x1200 at 200,50' "$work/check.out" || fail "not 1600 x 1200 at 200,50: $(cat "$work/check.out")"
    # Every frame pixel 5 x 6: the screenshot's picture, each block taken
    # to one pixel and back, is the same picture.
    convert "$work/shot.ppm" -crop 1600x1200+200+50 +repage -depth 8 "ppm:$work/picture.ppm"
    convert "$work/picture.ppm" -sample 320x200! -sample 1600x1200! -depth 8 "ppm:$work/blocks.ppm"
    cmp -s <(tail -c 5760000 "$work/picture.ppm") <(tail -c 5760000 "$work/blocks.ppm") ||
      fail "the frame pixels on HEADLESS-1 are not all 5 x 6 blocks"
    # Under 1600 x 1200: the largest 4:3.
    expect_frame HEADLESS-2 1000 900
    expect_sigterm_end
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
