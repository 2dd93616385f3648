#!/usr/bin/env bash
# Builds the Debian package from the release build, checks it with lintian,
# then installs it with apt-get in a clean Debian 12 root (debootstrap, none
# of the build dependencies), runs it there and removes it again, checking
# that nothing of it or its dependencies stays behind.
#
# Too slow for every test run (the clean root is downloaded from the Debian
# registry each time), so it is run by hand or before a release. Needs root
# for debootstrap and chroot.
# Usage: scripts/check-package.sh [MIRROR]
set -euo pipefail
cd "$(dirname "$0")/.."
# The mirror this machine's own apt uses, unless one is given.
default_mirror() {
  local uri
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  echo "$uri"
}
mirror=${1:-$(default_mirror)}
if [ -z "$mirror" ]; then
  echo "check-package.sh: no Debian mirror found in the apt sources; give one as an argument" >&2
  exit 2
fi
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package.sh: needs root for debootstrap and chroot (try sudo)" >&2
  exit 2
fi
scripts/install-deps.sh package

echo "== package"
cmake --preset release >/dev/null
cmake --build --preset release
rm -rf build/package
(cd build/release && cpack -G DEB -B "$PWD/../package" >/dev/null)
debs=(build/package/kestra1_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "check-package.sh: expected one package, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "$deb: $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
# The Plasma wallpaper's own package, where Qt 5 built it: linted beside
# it, not installed in the clean root (Plasma would be most of it).
wallpaper_debs=(build/package/kestra1-plasma_*.deb)
lint_debs=("$deb")
if [ -f "${wallpaper_debs[0]}" ]; then
  wallpaper_deb=${wallpaper_debs[0]}
  echo "$wallpaper_deb: $(stat -c %s "$wallpaper_deb") bytes, Installed-Size $(dpkg-deb -f "$wallpaper_deb" Installed-Size) KiB"
  echo "Depends: $(dpkg-deb -f "$wallpaper_deb" Depends)"
  lint_debs+=("$wallpaper_deb")
fi

echo "== lintian"
# lintian advises against running as root; an unprivileged user reads a copy.
lint_dir=$(mktemp -d)
cp "${lint_debs[@]}" "$lint_dir/"
chmod -R a+rX "$lint_dir"
lint=(lintian --display-info --pedantic --fail-on error "$lint_dir"/*.deb)
if id nobody >/dev/null 2>&1; then
  lint=(runuser -u nobody -- env HOME=/tmp "${lint[@]}")
fi
lint_status=0
lint_output=$("${lint[@]}") || lint_status=$?
rm -rf "$lint_dir"
if [ -n "$lint_output" ]; then
  echo "$lint_output"
fi
if [ "$lint_status" -ne 0 ]; then
  echo "check-package.sh: lintian reports errors" >&2
  exit 1
fi
echo "lintian: no errors, $(grep -c '^[WIPX]:' <<<"$lint_output") other tag(s) at every level down to pedantic"

echo "== clean root"
root=$(mktemp -d /var/tmp/kestra1-clean-root.XXXXXX)
chmod 755 "$root"  # apt downloads as _apt, which must reach the root's folders
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
cache=$PWD/build/debootstrap-cache
mkdir -p "$cache"
debootstrap --variant=minbase --cache-dir="$cache" "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; echo "check-package.sh: debootstrap failed" >&2; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# No pseudo-terminals in the root: dpkg's output is logged without one.
mkdir -p "$root/etc/apt/apt.conf.d"
echo 'Dpkg::Use-Pty "0";' >"$root/etc/apt/apt.conf.d/90kestra1-check"
# No init system either: services among the dependencies are not started.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
packages() { in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }

installed_in_root=$(packages)
for build_dependency in g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libgif-dev \
  libavcodec-dev; do
  if grep -qx "$build_dependency" <<<"$installed_in_root"; then
    echo "check-package.sh: the clean root already has $build_dependency" >&2
    exit 1
  fi
done
before=$(packages)
cp "$deb" "$root/tmp/"
in_root apt-get -qq update
# The command the README gives, from the folder that holds the package.
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$deb")" | tail -3

during=$(packages)
echo "apt-get installed kestra1 and $(comm -13 <(echo "$before") <(echo "$during") | grep -cvx kestra1) other packages"

echo "-- run"
shown=$(in_root kestra1 --version)
echo "kestra1 --version: $shown"
[ "$shown" = "kestra1 $version" ] || { echo "check-package.sh: wrong version" >&2; exit 1; }
in_root kestra1-capture --frames 1 --png /tmp
file "$root/tmp/frame-00001.png" | grep -q 'PNG image data, 320 x 200' ||
  { echo "check-package.sh: kestra1-capture wrote no frame" >&2; exit 1; }
echo "kestra1-capture: wrote frame 1"
# No desktop and no terminal here: the program must say so and end with
# the error's number.
report_status=0
report=$(in_root kestra1 </dev/null 2>&1) || report_status=$?
echo "kestra1 without a display: $report (exit status $report_status)"
[ "$report_status" -eq 5 ] || { echo "check-package.sh: exit status $report_status, not 5" >&2; exit 1; }
grep -q 'Illegal function call' <<<"$report" ||
  { echo "check-package.sh: no error report without a display" >&2; exit 1; }

echo "-- remove"
installed_files=$(in_root dpkg-query -L kestra1)
# The README's command; the package has no configuration files, so a remove
# must leave nothing for a purge.
in_root apt-get remove -y -q kestra1 | tail -1
status=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' kestra1 2>/dev/null || true)
case "$status" in
  "" | "un "*) ;;
  *) echo "check-package.sh: after apt-get remove kestra1 is still known as '$status'" >&2; exit 1 ;;
esac
in_root apt-get autoremove --purge -y -q | tail -1
left=0
while read -r path; do
  if [ -f "$root$path" ] || [ -L "$root$path" ]; then
    echo "left behind: $path" >&2
    left=1
  fi
done <<<"$installed_files"
after=$(packages)
if [ "$before" != "$after" ]; then
  echo "check-package.sh: the installed packages differ from before the install:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
[ "$left" -eq 0 ] || exit 1
echo "removed cleanly: no file of the package and no dependency left"
