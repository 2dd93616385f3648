#!/usr/bin/env bash
# kestra1 run by xscreensaver itself, as its one hack: activated, the saver
# window shows frames the program computes; deactivated, kestra1 is gone.
# xscreensaver refuses to run hacks as root, so when the tests run as root
# it runs as nobody.
# Usage: xscreensaver_test.sh KESTRA1 PICTURE_CHECK
kestra1=$1
picture_check=$2
source "$(dirname "$0")/xvfb_session.sh"

saver_pid=
stop_saver() {
  if [ -n "$saver_pid" ]; then
    kill "$saver_pid" 2>/dev/null || true
    wait "$saver_pid" 2>/dev/null || true
  fi
  stop_started_processes
}
trap stop_saver EXIT

start_xvfb
started=$(date +%s)

# A home of the saver's own, and the program where that user can run it.
chmod 755 "$work"
home=$work/home
mkdir "$home"
hack=$work/kestra1
cp "$kestra1" "$hack"
as_saver_user=(env)
if [ "$(id -u)" -eq 0 ]; then
  saver_ids=(--reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  as_saver_user=(setpriv "${saver_ids[@]}" env)
  chown "$(id -u nobody):$(id -g nobody)" "$home"
  # The build may sit where that user cannot read it (a checkout under
  # /root, which is mode 700), and a program run under an emulator reads
  # the build's files as it runs (the launcher, the program, the libraries
  # of the emulator's root). Then the saver's processes are given root's
  # power to read files and nothing more, kept also where a program asks
  # with access(2), as qemu does for each file of its root.
  if ! "${as_saver_user[@]}" "$hack" --version >/dev/null 2>&1; then
    as_saver_user=(setpriv "${saver_ids[@]}" --inh-caps=+dac_read_search --ambient-caps=+dac_read_search
      --securebits=+no_setuid_fixup env)
    "${as_saver_user[@]}" "$hack" --version >/dev/null 2>"$work/version.err" ||
      fail "user nobody cannot run $kestra1, even allowed to read every file: $(head -c 300 "$work/version.err")"
  fi
fi
# One hack, no fading, no locking, no splash: the saver shows kestra1 as soon
# as it is activated.
cat >"$home/.xscreensaver" <<SETTINGS
mode: one
selected: 0
timeout: 0:30:00
cycle: 0:00:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
programs: $hack --root \\n
SETTINGS
[ "$(id -u)" -ne 0 ] || chown "$(id -u nobody):$(id -g nobody)" "$home/.xscreensaver"
saver=("${as_saver_user[@]}" HOME="$home" DISPLAY="$DISPLAY" LSAN_OPTIONS="${LSAN_OPTIONS:-}")

# Verbose, so that a failure's log says what the saver did about the hack.
"${saver[@]}" xscreensaver -no-splash -verbose >"$work/saver.log" 2>&1 &
saver_pid=$!
command_saver() { "${saver[@]}" xscreensaver-command "$@" >>"$work/saver.log" 2>&1; }
for _ in $(seq 300); do
  command_saver -time && break
  kill -0 "$saver_pid" 2>/dev/null || { cat "$work/saver.log" >&2; fail "xscreensaver did not start"; }
  sleep 0.1
done

# The hack is the child of the saver's display process, whatever runs it
# (an emulator, for a program built for another processor).
saver_display_process() { pgrep -P "$saver_pid" -f xscreensaver-gfx | head -n1; }
hack_running() {
  local gfx
  gfx=$(saver_display_process)
  [ -n "$gfx" ] && pgrep -P "$gfx" >/dev/null
}
command_saver -activate || fail "xscreensaver-command -activate failed"
# Up to 60 s: a loaded machine, an emulator, a sanitizer each slow the start
# (30 s were once too few on a machine loaded four times over).
for _ in $(seq 1200); do
  hack_running && break
  sleep 0.05
done
hack_running || { cat "$work/saver.log" >&2; fail "xscreensaver did not start kestra1"; }

# The saver's window covers the screen: the largest 4:3 picture in it,
# within 30 s of the hack's start, each screenshot taking its time.
shown_by=$(($(date +%s) + 30))
until import -window root -depth 8 "ppm:$work/shot.ppm" &&
  "$picture_check" "$work/shot.ppm" 0 0 1280 1024 $((70 * ($(date +%s) - started + 2))) \
    >/dev/null 2>"$work/check.log"; do
  [ "$(date +%s)" -lt "$shown_by" ] || { cat "$work/check.log" >&2; fail "the saver's window does not show a frame"; }
  sleep 0.1
done

command_saver -deactivate || fail "xscreensaver-command -deactivate failed"
for _ in $(seq 600); do
  hack_running || break
  sleep 0.05
done
! hack_running || fail "kestra1 is still running after the saver was deactivated"
kill -0 "$saver_pid" 2>/dev/null || fail "xscreensaver itself ended"
echo "PASS"
