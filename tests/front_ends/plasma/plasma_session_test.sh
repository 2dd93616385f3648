#!/usr/bin/env bash
# The wallpaper in a real Plasma session: KWin on its virtual back-end and
# plasmashell, the wallpaper chosen through plasmashell's scripting, the
# screen taken through KWin's screenshots. One session for every case:
#   the exact frames at every pixel centre, fit, with a desktop icon above
#   the picture; the pace (never faster than the grid, and going on); calm
#   (never faster than half of it, and going on); fill; integer; nothing
#   computed under a fullscreen window (kestra1 --fullscreen), and on from
#   its frame once it is gone; and kestra1 --wallpaper there, which says in
#   one line that Plasma's wallpaper settings offer kestra1 and exits with
#   status 2.
# Usage: plasma_session_test.sh BUILD_DIR KESTRA1 KWIN_SCREENSHOT WALLPAPER_CHECK
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  build=$1
  kestra1=$2
  screenshot=$3
  check=$4
  work=$(mktemp -d)
  [ -n "${KESTRA1_TEST_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  # The wallpaper and its module, installed as a user would, under a
  # prefix of the test's own.
  cmake --install "$build" --prefix "$work/prefix" --component plasma >/dev/null
  # Debian's kwin_wayland has a file capability a container may not grant;
  # a copy has none, and keeps the name KWin goes by.
  mkdir "$work/bin"
  cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"
  cp "$kestra1" "$screenshot" "$check" "$work/bin/"
  # So is this script, for its part inside the session: the checkout may be
  # where that session's user cannot read (under /root, mode 700).
  cp "$0" "$work/bin/plasma_session_test.sh"
  mkdir -m 700 "$work/runtime"
  mkdir -p "$work/home/Desktop"
  # The desktop's icon, which must stay above the picture.
  echo "kestra1" >"$work/home/Desktop/kestra1-icon.txt"
  # No panel: the desktop's icon is what is above the picture. A first
  # start lays out a panel, and a panel taken away while plasmashell still
  # sets it up can leave it asking KWin about an object KWin has just let
  # go, which ends plasmashell's connection. One kept out of sight (no
  # screen) is a layout already, so plasmashell lays out none, and gives
  # the screen its desktop as for any layout without one.
  mkdir -p "$work/home/.config"
  printf '%s\n' '[Containments][1]' formfactor=2 lastScreen=-1 location=4 plugin=org.kde.panel \
    >"$work/home/.config/plasma-org.kde.plasma.desktop-appletsrc"
  as_user=(env)
  if [ "$(id -u)" -eq 0 ]; then
    # KWin and plasmashell refuse root, or ought to.
    chown -R "$(id -u nobody):$(id -g nobody)" "$work/runtime" "$work/home"
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  fi
  status=0
  timeout 300 "${as_user[@]}" env -i KDE_DEBUG=1 KESTRA1_TEST_KEEP="${KESTRA1_TEST_KEEP:-}" PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/prefix/share:/usr/share" \
    QML2_IMPORT_PATH="$(find "$work/prefix" -type d -name qml | head -n1)" \
    dbus-run-session -- bash "$work/bin/plasma_session_test.sh" --inside "$work" &
  session=$!
  wait "$session" || status=$?
  # What D-Bus started for the session (kded5, the activity manager, a wait
  # for a splash screen that never comes) outlives it, and would hold this
  # test's output open and talk into it long after: it is still in the
  # process group timeout made, which ends here.
  kill -- -"$session" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    for log in kwin plasmashell; do
      echo "--- $log (end):" >&2
      tail -n 15 "$work/home/$log.log" >&2 || true
    done
  fi
  exit "$status"
fi

# Inside the session's D-Bus, as the unprivileged user.
work=$2
kwin_pid=
shell_pid=
# The processes D-Bus started for the session (kded5, the activity
# manager...), by the bus's own word on who is at each connection.
bus_started() {
  local name pid
  for name in $(qdbus 2>/dev/null | grep '^:'); do
    pid=$(qdbus org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null) || continue
    case " $$ ${window_pid:-} $shell_pid $kwin_pid " in
      *" $pid "*) ;;
      *) [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = $$ ] || echo "$pid" ;;
    esac
  done
}
finish() {
  # They go before KWin, which they would each outlive to say that its
  # connection broke: said after every session, that hides the one time it
  # means something.
  [ -z "$kwin_pid" ] || kill $(bus_started | sort -u) 2>/dev/null || true
  for pid in "${window_pid:-}" "$shell_pid" "$kwin_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${KESTRA1_TEST_KEEP:-}" ]; then
    # The session stays up a while, to be looked at.
    echo "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus"
    sleep 900
  fi
  exit 1
}
cd "$HOME"
export KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1
kwin_wayland --virtual --no-lockscreen --socket kestra1-test --width 1280 --height 1024 \
  >"$HOME/kwin.log" 2>&1 &
kwin_pid=$!
for _ in $(seq 600); do
  [ -S "$XDG_RUNTIME_DIR/kestra1-test" ] && break
  kill -0 "$kwin_pid" 2>/dev/null || fail "KWin did not start"
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/kestra1-test" ] || fail "KWin made no Wayland socket in a minute"
export WAYLAND_DISPLAY=kestra1-test QT_QPA_PLATFORM=wayland
# Services D-Bus starts for plasmashell find the compositor too.
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR HOME \
  XDG_DATA_DIRS QML2_IMPORT_PATH KWIN_SCREENSHOT_NO_PERMISSION_CHECKS
plasmashell >"$HOME/plasmashell.log" 2>&1 &
shell_pid=$!

script() {
  qdbus org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$1"
}
script_or_fail() {
  script "$1" || fail "plasmashell's scripting did not answer: $1"
}
for _ in $(seq 600); do
  [ "$(script 'print(desktops().length)' 2>/dev/null)" = 1 ] && break
  kill -0 "$shell_pid" 2>/dev/null || fail "plasmashell did not start"
  sleep 0.1
done
[ "$(script 'print(desktops().length)')" = 1 ] || fail "plasmashell has no desktop"
shown_panels=$(script 'print(panels().filter(function (p) { return p.screen >= 0; }).length)') ||
  fail "plasmashell's scripting did not answer"
[ "$shown_panels" = 0 ] || fail "$shown_panels panels on the screen"

choose() { # SCALING CALM
  script_or_fail "var d = desktops()[0]; d.wallpaperPlugin = 'kestra1';
    d.currentConfigGroup = ['Wallpaper', 'kestra1', 'General'];
    d.writeConfig('Scaling', '$1'); d.writeConfig('Calm', $2); d.reloadConfig();" >/dev/null
}
started=$(date +%s)
now_ns() { date +%s%N; }
# The frame the screen shows, at SCALING, the icon's corner left out.
shown_frame() { # SCALING
  rm -f shot.ppm
  kwin_screenshot shot.ppm 2>>screenshot.log || return 1
  wallpaper_check shot.ppm "$1" $((70 * ($(date +%s) - started + 2))) 0 0 200 200 \
    >check.out 2>check.log || return 1
  sed -n 's/^frame //p' check.out
}
await_frame() { # SCALING
  for _ in $(seq 150); do
    if frame=$(shown_frame "$1") && [ -n "$frame" ]; then
      echo "$frame"
      return 0
    fi
    sleep 0.2
  done
  cat check.log >&2 || true
  fail "no frame of the program shown at $1"
}

choose fit false
# The desktop's icon (its picture and its name) covers a good part of the
# corner once the folder view has listed the folder.
differs=0
for _ in $(seq 50); do
  first=$(await_frame fit)
  read -r differs centres < <(sed -n 's/^icon \([0-9]*\) of \([0-9]*\)/\1 \2/p' check.out)
  [ "$differs" -gt $((centres / 20)) ] && break
  sleep 0.2
done
[ "$differs" -gt $((centres / 20)) ] || fail "no desktop icon above the picture ($differs of $centres)"
echo "fit: frame $first, the icon above $differs of $centres pixel centres"

# The pace: frames go on, and never come faster than the grid; calm, never
# faster than half of it. Counted between two screenshots, bounded by the
# time from before the first to after the second.
pace() { # SCALING NUMERATOR (frames a second times 1000)
  local t0 t1 f0 f1
  t0=$(now_ns)
  f0=$(await_frame "$1")
  sleep 1
  f1=$(await_frame "$1")
  t1=$(now_ns)
  [ "$f1" -gt "$f0" ] || fail "the picture stands still ($f0, then $f1)"
  local most=$(((t1 - t0) * $2 / 1000000000000 + 2))
  [ $((f1 - f0)) -le "$most" ] || fail "$((f1 - f0)) frames in $(((t1 - t0) / 1000000)) ms"
  echo "$((f1 - f0)) frames in $(((t1 - t0) / 1000000)) ms"
}
echo "pace: $(pace fit 70086)"
choose fit true
await_frame fit >/dev/null
echo "calm: $(pace fit 35043)"
for scaling in integer fill; do
  choose "$scaling" false
  echo "$scaling: frame $(await_frame "$scaling")"
done

# Under a fullscreen window (which shows the picture at fit, where fill's
# check fails): the last frame seen before it covers the screen, and the
# first once it is gone, are close; 70 a second would have gone by.
window_pid=
kestra1 --fullscreen >fullscreen.out 2>fullscreen.err &
window_pid=$!
before=0
covering=false
for _ in $(seq 300); do
  if ! frame=$(shown_frame fill) || [ -z "$frame" ]; then
    covering=true
    break
  fi
  before=$frame
  kill -0 "$window_pid" 2>/dev/null || fail "kestra1 --fullscreen ended: $(cat fullscreen.err)"
  sleep 0.1
done
[ "$before" -gt 0 ] || fail "no wallpaper frame seen before the fullscreen window"
"$covering" || fail "kestra1 --fullscreen did not come over the wallpaper"
covered=10
sleep "$covered"
kill "$window_pid"
wait "$window_pid" || true
after=$(await_frame fill)
[ "$after" -ge "$before" ] || fail "the wallpaper went back from frame $before to $after"
[ $((after - before)) -lt $((70 * covered / 2)) ] ||
  fail "$((after - before)) frames computed under a fullscreen window for $covered s"
echo "under a fullscreen window for $covered s: frame $before, then $after"

status=0
kestra1 --wallpaper >wallpaper.out 2>wallpaper.err || status=$?
[ "$status" -eq 2 ] || fail "kestra1 --wallpaper on Plasma: exit status $status, not 2"
[ "$(wc -l <wallpaper.err)" -eq 1 ] && grep -q "wallpaper settings" wallpaper.err ||
  fail "kestra1 --wallpaper on Plasma said: $(cat wallpaper.err)"
echo "--wallpaper: $(cat wallpaper.err)"
