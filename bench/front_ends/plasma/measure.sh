#!/usr/bin/env bash
# The Plasma wallpaper's processor time: plasmashell's share of a core while
# it shows kestra1, against plasmashell with Plasma's own still image, and
# KWin's beside it, on KWin's virtual back-end (drawing on the processor,
# llvmpipe) at each size; then kestra1's wallpaper under a fullscreen window
# (kestra1 --fullscreen), where the desktop cannot be seen.
# Usage: bench/front_ends/plasma/measure.sh [SECONDS]   (as root or a user)
# Builds the release preset's plugin first.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-10}
if [ "${1:-}" != --inside ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  chmod 755 "$work"
  cmake --install build/release --prefix "$work/prefix" --component plasma >/dev/null
  mkdir "$work/bin" "$work/runtime" "$work/home"
  chmod 700 "$work/runtime"
  cp /usr/bin/kwin_wayland "$work/bin/kwin_wayland"  # without its file capability
  cp build/release/app/kestra1 "$work/bin/"
  as_user=(env)
  if [ "$(id -u)" -eq 0 ]; then
    chown -R "$(id -u nobody):$(id -g nobody)" "$work/runtime" "$work/home"
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  fi
  for size in 1280x1024 1920x1080; do
    rm -rf "${work:?}/home/"* "$work/home/".[!.]* "$work/runtime/"* 2>/dev/null || true
    "${as_user[@]}" env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work/home" \
      XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_DIRS="$work/prefix/share:/usr/share" \
      QML2_IMPORT_PATH="$(find "$work/prefix" -type d -name qml | head -n1)" KDE_DEBUG=1 \
      dbus-run-session -- bash "$PWD/bench/front_ends/plasma/measure.sh" --inside "$size" "$seconds"
  done
  exit 0
fi

size=$2
seconds=$3
kwin_pid=
shell_pid=
finish() {
  for pid in "$shell_pid" "$kwin_pid"; do
    [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  done
}
trap finish EXIT
cd "$HOME"
kwin_wayland --virtual --no-lockscreen --socket kestra1-bench --width "${size%x*}" \
  --height "${size#*x}" >kwin.log 2>&1 &
kwin_pid=$!
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/kestra1-bench" ] && break
  sleep 0.1
done
export WAYLAND_DISPLAY=kestra1-bench QT_QPA_PLATFORM=wayland
dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR HOME \
  XDG_DATA_DIRS QML2_IMPORT_PATH
plasmashell >plasmashell.log 2>&1 &
shell_pid=$!
script() { qdbus org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript "$1"; }
for _ in $(seq 600); do
  [ "$(script 'print(desktops().length)' 2>/dev/null)" = 1 ] && break
  sleep 0.1
done
script 'panels().forEach(function (p) { p.remove(); })' >/dev/null

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
# The share of one core each used over the measured seconds, in percent.
measure() { # WHAT
  sleep 8  # settled
  local s0 k0 s1 k1
  s0=$(ticks "$shell_pid")
  k0=$(ticks "$kwin_pid")
  sleep "$seconds"
  s1=$(ticks "$shell_pid")
  k1=$(ticks "$kwin_pid")
  printf '%s %-28s plasmashell %5.1f %%   kwin %5.1f %%\n' "$size" "$1" \
    "$(echo "($s1 - $s0) * 100 / $hz / $seconds" | bc -l)" \
    "$(echo "($k1 - $k0) * 100 / $hz / $seconds" | bc -l)"
}
choose() { # PLUGIN
  script "var d = desktops()[0]; d.wallpaperPlugin = '$1';" >/dev/null
}
choose org.kde.image
measure "Plasma's still image"
choose kestra1
measure "kestra1, fit"
script "var d = desktops()[0]; d.currentConfigGroup = ['Wallpaper', 'kestra1', 'General'];
  d.writeConfig('Scaling', 'fill'); d.reloadConfig();" >/dev/null
measure "kestra1, fill"
script "var d = desktops()[0]; d.currentConfigGroup = ['Wallpaper', 'kestra1', 'General'];
  d.writeConfig('Scaling', 'fit'); d.writeConfig('Calm', true); d.reloadConfig();" >/dev/null
measure "kestra1, calm"
script "var d = desktops()[0]; d.currentConfigGroup = ['Wallpaper', 'kestra1', 'General'];
  d.writeConfig('Calm', false); d.reloadConfig();" >/dev/null
kestra1 --fullscreen >fullscreen.log 2>&1 &
window_pid=$!
measure "kestra1 under a fullscreen window"
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
