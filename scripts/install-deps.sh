#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those that are missing.
# Usage: scripts/install-deps.sh build|test|bench|package|arm64|windows
set -euo pipefail

# What the programs themselves are built with (the release preset).
build_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libxrandr-dev libwayland-dev libwayland-bin
  wayland-protocols libpng-dev libgif-dev zlib1g-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# The tests' and the benchmarks' libraries (the debug, bench and CI presets).
test_libraries=(googletest libgtest-dev libgmock-dev libbenchmark-dev)
test_packages=(clang-14 libclang-rt-14-dev libfuzzer-14-dev clang-format clang-tidy-14
  xvfb xdotool imagemagick x11-utils tmux xscreensaver weston sway grim swayidle jq openbox libxml2-utils ffmpeg
  dpkg-dev file desktop-file-utils man-db emscripten chromium nodejs bash-completion)
# The ARM64 build: Debian's cross compiler, qemu to run what it builds, and
# the tools its tests use (its arm64 libraries: scripts/build-arm64.sh).
arm64_packages=(cmake ninja-build pkg-config g++-aarch64-linux-gnu qemu-user-static libwayland-bin wayland-protocols
  xvfb xdotool imagemagick x11-utils tmux weston sway grim swayidle jq openbox dpkg-dev file desktop-file-utils man-db
  bash-completion)
# Building the Debian package and checking it with lintian in a clean root.
package_packages=(dpkg-dev file lintian debootstrap)
# The Windows build: the -posix mingw-w64 compilers (the win32 ones have no
# std::thread), dpkg-source to unpack Debian's sources of the libraries,
# GoogleTest's sources, zip, and wine to run the result.
windows_packages=(cmake ninja-build dpkg-dev googletest zip
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine wine64)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_libraries[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${test_libraries[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  arm64) wanted=("${arm64_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  *) echo "install-deps.sh: unknown set '$1' (build, test, bench, package, arm64 or windows)" >&2; exit 2 ;;
esac

# Node.js from elsewhere than Debian brings its own npm, which Debian's npm
# package conflicts with.
if [ "${1:-build}" = test ] && ! command -v npm >/dev/null; then
  wanted+=(npm)
fi

missing=()
for package in "${wanted[@]}"; do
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
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
"${sudo[@]}" apt-get clean
