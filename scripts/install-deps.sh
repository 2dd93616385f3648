#!/usr/bin/env bash
# Installs the Debian packages the steps need, only those that are missing.
# Usage: scripts/install-deps.sh [--programs] SET...
#   SET         build, test, bench, package, plasma, arm64 or windows (default build)
#   --programs  installs nothing; prints the programs the sets' steps start,
#               one "PROGRAM PACKAGE" a line, for a check that they are there
set -euo pipefail

# Each set: its programs as PROGRAM:PACKAGE (every program a build step or a
# test starts that a minimal Debian 12 lacks), then the packages that bring
# no program of their own (libraries).
# What the programs themselves are built with (the release preset).
build_programs=(g++-12:g++ cmake:cmake ninja:ninja-build pkg-config:pkg-config wayland-scanner:libwayland-bin)
build_packages=(libsdl2-dev libx11-dev libxrandr-dev libxext-dev libwayland-dev wayland-protocols libpng-dev libgif-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# Plasma's wallpaper: Qt 5's Quick and QML development files (its QML module
# needs nothing of the KDE Frameworks to build: its package is plain files).
plasma_packages=(qtbase5-dev qtdeclarative5-dev)
# The tests and the benchmarks (the debug, bench and CI presets): the
# compilers and checkers of the CI presets, the display and terminal
# servers, terminal emulators and tools the tests drive the programs with,
# the browser for the web page, and the load scripts/stress-tests.sh puts
# beside them.
test_libraries=(googletest libgtest-dev libgmock-dev libbenchmark-dev)
test_programs=(clang++-14:clang-14 clang-format:clang-format clang-tidy-14:clang-tidy-14
  run-clang-tidy-14:clang-tidy-14
  Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick xdpyinfo:x11-utils
  xwininfo:x11-utils xprop:x11-utils xrandr:x11-xserver-utils tmux:tmux kitty:kitty xterm:xterm xscreensaver:xscreensaver
  xscreensaver-command:xscreensaver weston:weston weston-screenshooter:weston weston-debug:weston weston-flower:weston
  sway:sway swaymsg:sway swaybg:swaybg grim:grim swayidle:swayidle jq:jq openbox:openbox
  pgrep:procps setpriv:util-linux unshare:util-linux xmllint:libxml2-utils ffmpeg:ffmpeg ffprobe:ffmpeg
  stress-ng:stress-ng
  dpkg-shlibdeps:dpkg-dev file:file desktop-file-validate:desktop-file-utils man:man-db
  emcc:emscripten chromium:chromium node:nodejs npm:npm gsettings:libglib2.0-bin tsc:node-typescript
  kwin_wayland:kwin-wayland plasmashell:plasma-workspace qdbus:qdbus-qt5 dbus-run-session:dbus
  dbus-update-activation-environment:dbus-bin)
# The wallpaper's tests also need Plasma's desktop (its shell and the
# folder view that draws the desktop's icons) and Qt's Wayland platform.
test_packages=(libclang-rt-14-dev libfuzzer-14-dev bash-completion gsettings-desktop-schemas
  "${test_libraries[@]}" "${plasma_packages[@]}" plasma-desktop qtwayland5)
# The ARM64 build: Debian's cross compiler, qemu to run what it builds, and
# the tools its tests use (its arm64 libraries: scripts/build-arm64.sh).
arm64_programs=(cmake:cmake ninja:ninja-build pkg-config:pkg-config aarch64-linux-gnu-g++:g++-aarch64-linux-gnu
  qemu-aarch64-static:qemu-user-static wayland-scanner:libwayland-bin
  Xvfb:xvfb xdotool:xdotool import:imagemagick xdpyinfo:x11-utils xwininfo:x11-utils xrandr:x11-xserver-utils tmux:tmux
  pgrep:procps dpkg-shlibdeps:dpkg-dev file:file desktop-file-validate:desktop-file-utils man:man-db
  weston:weston weston-flower:weston sway:sway swaymsg:sway swaybg:swaybg grim:grim swayidle:swayidle jq:jq openbox:openbox
  setpriv:util-linux)
arm64_packages=(wayland-protocols bash-completion)
# Building the Debian package and checking it with lintian in a clean root.
package_programs=(dpkg-shlibdeps:dpkg-dev file:file lintian:lintian debootstrap:debootstrap)
package_packages=()
# The Windows build: the -posix mingw-w64 compilers (the win32 ones have no
# std::thread), dpkg-source to unpack Debian's sources of the libraries,
# GoogleTest's sources, zip, and wine to run the result.
windows_programs=(cmake:cmake ninja:ninja-build dpkg-source:dpkg-dev zip:zip unzip:unzip
  x86_64-w64-mingw32-gcc-posix:gcc-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
  wine:wine wineserver:wine)
windows_packages=(googletest wine64)

list_programs=
if [ "${1:-}" = --programs ]; then
  list_programs=yes
  shift
fi
[ $# -gt 0 ] || set -- build

programs=()
wanted=()
for set in "$@"; do
  case "$set" in
    build) programs+=("${build_programs[@]}"); wanted+=("${build_packages[@]}") ;;
    test | bench)
      programs+=("${build_programs[@]}"); wanted+=("${build_packages[@]}" "${test_libraries[@]}")
      [ "$set" = bench ] || { programs+=("${test_programs[@]}"); wanted+=("${test_packages[@]}"); }
      ;;
    package)
      programs+=("${build_programs[@]}" "${package_programs[@]}")
      wanted+=("${build_packages[@]}" "${plasma_packages[@]}")
      ;;
    plasma) programs+=("${build_programs[@]}"); wanted+=("${build_packages[@]}" "${plasma_packages[@]}") ;;
    arm64) programs+=("${arm64_programs[@]}") ;;
    windows) programs+=("${windows_programs[@]}"); wanted+=("${windows_packages[@]}") ;;
    *)
      echo "install-deps.sh: unknown set '$set' (build, test, bench, package, plasma, arm64 or windows)" >&2
      exit 2
      ;;
  esac
done

if [ -n "$list_programs" ]; then
  printf '%s\n' "${programs[@]}" | tr : ' ' | sort -u
  exit 0
fi

for program in "${programs[@]}"; do
  # Node.js from elsewhere than Debian brings its own npm, which Debian's
  # npm package conflicts with.
  [ "$program" != npm:npm ] || ! command -v npm >/dev/null || continue
  wanted+=("${program#*:}")
done

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
# What apt and dpkg say is shown when they fail.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq &&
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" &&
  "${sudo[@]}" apt-get clean; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps.sh: apt-get could not install ${missing[*]}" >&2
  exit 1
fi
