#!/usr/bin/env bash
# kestra1's window in sway, made fullscreen by sway itself (as Mod+f does,
# here by swaymsg): the idle is held off as for F11 and --fullscreen, which
# sway's tree tells as the window's inhibit_idle; before and after, it is
# not.
# Usage: sway_fullscreen_test.sh KESTRA1
kestra1=$1
# fail, start_kestra1 and the ways to wait for its end; no X server.
source "$(dirname "$0")/xvfb_session.sh"

sway_pid=
stop_sway() {
  if [ -n "$sway_pid" ]; then
    kill -KILL "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  stop_started_processes
}
trap stop_sway EXIT

# sway refuses root: as root it runs as nobody.
chmod 755 "$work"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/home"
as_sway_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  as_sway_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups env)
  chown "$(id -u nobody):$(id -g nobody)" "$XDG_RUNTIME_DIR" "$work/home"
fi
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XSCREENSAVER_WINDOW
printf 'xwayland disable\n' >"$work/sway.config"
chmod 644 "$work/sway.config"
export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.sock
"${as_sway_user[@]}" HOME="$work/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 SWAYSOCK="$SWAYSOCK" WAYLAND_DISPLAY= \
  sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 200); do
  [ -S "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1 && break
  kill -0 "$sway_pid" 2>/dev/null || fail "sway did not start"
  sleep 0.05
done
swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer on $SWAYSOCK"
WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n1)
export WAYLAND_DISPLAY

# The window's fields in sway's tree.
window_field() { # FIELD
  swaymsg -t get_tree | jq -r --arg f "$1" '[recurse(.nodes[]?) | select(.app_id == "kestra1")][0][$f]'
}
wait_for_field() { # FIELD VALUE
  for _ in $(seq 100); do
    [ "$(window_field "$1")" = "$2" ] && return 0
    kill -0 "$kestra1_pid" 2>/dev/null || fail "kestra1 ended while its $1 was awaited"
    sleep 0.1
  done
  fail "the window's $1 is $(window_field "$1"), not $2"
}

# In sway, SDL's Wayland driver loads graphics libraries at run time and
# unloads them before the leak check, which then reports what they kept as
# leaks of no known module; not the program's, and not what is tested here.
start_kestra1 env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
wait_for_field fullscreen_mode 0
sleep 0.5
[ "$(window_field inhibit_idle)" = false ] || fail "the idle is held off before fullscreen"
swaymsg '[app_id="kestra1"] fullscreen enable' >/dev/null || fail "swaymsg fullscreen enable failed"
wait_for_field fullscreen_mode 1
wait_for_field inhibit_idle true
# Out of fullscreen the idle may come again.
swaymsg '[app_id="kestra1"] fullscreen disable' >/dev/null || fail "swaymsg fullscreen disable failed"
wait_for_field fullscreen_mode 0
wait_for_field inhibit_idle false
kill -TERM "$kestra1_pid"
wait_for_end 5
[ "$kestra1_status" -eq 0 ] || fail "exit code $kestra1_status after SIGTERM, not 0"
echo "PASS"
