#!/usr/bin/env bash
# Builds kestra1 for ARM64 Linux (aarch64) with Debian's cross compiler and
# Debian's arm64 libraries, into build/arm64. With "test", also runs every
# test of that build through qemu and checks that the arm64 kestra1-capture
# writes the same bytes as the machine's own one.
# Usage: scripts/build-arm64.sh [test NATIVE_KESTRA1_CAPTURE]
# KESTRA1_JOBS sets how many jobs build and test at once (all cores unless
# set).
#
# The arm64 libraries come from multi-arch (libsdl2-dev:arm64 ...) when
# installing them leaves every package of the machine's own architecture as
# it is. Multi-arch needs the same version of a library for every
# architecture, so on a machine whose packages lag behind the archive it
# would upgrade them: the script says so and unpacks the same arm64 packages
# into build/arm64-root instead, touching nothing of the machine's.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "build-arm64.sh: $*" >&2
  exit 1
}

mode=${1:-build}
native_capture=
case "$mode" in
  build) ;;
  test)
    native_capture=${2:-}
    [ -x "$native_capture" ] || fail "test needs the machine's own kestra1-capture to compare with"
    ;;
  *) fail "unknown step '$mode' (build, or test NATIVE_KESTRA1_CAPTURE)" ;;
esac

scripts/install-deps.sh arm64

libraries=(libsdl2-dev libx11-dev libxrandr-dev libxext-dev libwayland-dev libpng-dev libgif-dev zlib1g-dev libavformat-dev libavcodec-dev
  libswscale-dev libavutil-dev libgtest-dev libgmock-dev libbenchmark-dev)
arm64_libraries=("${libraries[@]/%/:arm64}")
root=$PWD/build/arm64-root

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
apt_get() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

installed() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || return 1
  done
}

# Unpacks into the root what an ARM64 machine would need installed for the
# libraries: the arm64 packages and the architecture-independent ones (X11
# protocol headers ...), planned as for a machine with nothing installed so
# that what this machine has already does not count.
unpack_root() {
  local debs
  debs=$(mktemp -d)
  apt-get -o Dir::State::status=/dev/null -s install --no-install-recommends "${arm64_libraries[@]}" 2>/dev/null |
    awk '/^Inst / && /\[(arm64|all)\]\)/ { sub(/^\(/, "", $3); print $2 "=" $3 }' >"$debs/list"
  [ -s "$debs/list" ] || fail "apt plans no arm64 packages for ${arm64_libraries[*]}"
  local sandbox=()
  # apt's download user cannot write into a folder only root may write to.
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  (cd "$debs" && xargs -a list apt-get "${sandbox[@]}" download -qq) || fail "could not download the arm64 packages"
  rm -rf "$root"
  mkdir -p "$root"
  # With a package database of the root's own, dpkg-shlibdeps (CPack's
  # Debian package) finds which arm64 package holds each library.
  local admin=$root/var/lib/dpkg package
  mkdir -p "$admin/info" "$admin/updates"
  for deb in "$debs"/*.deb; do
    dpkg-deb -x "$deb" "$root"
    package=$(dpkg-deb -f "$deb" Package)
    { dpkg-deb -f "$deb" | sed '1a Status: install ok installed'; echo; } >>"$admin/status"
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e "s|^\./|$root/|" -e 's|/$||' >"$admin/info/$package.list"
    dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$admin/info" --transform "s|^\./|$package.|" \
      --wildcards './shlibs' './symbols' 2>/dev/null || true
  done
  rm -rf "$debs"
  # A few development links point at /lib/...: make them point into the root.
  find "$root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfnr "$root$(readlink "$link")" "$link"
  done
  # Neither the build nor the programs read these; the static libraries of
  # the test and benchmark frameworks are the only ones linked.
  rm -rf "$root"/usr/share/{doc,man,info,locale,lintian,bug} "$root"/usr/lib/aarch64-linux-gnu/gconv
  find "$root"/usr/lib/aarch64-linux-gnu -maxdepth 1 -name '*.a' \
    ! -name 'libgtest*' ! -name 'libgmock*' ! -name 'libbenchmark*' -delete
  printf '%s\n' "${libraries[@]}" >"$root/.libraries"
}

if installed "${arm64_libraries[@]}"; then
  root=/
elif [ -f "$root/.libraries" ] && [ "$(cat "$root/.libraries")" = "$(printf '%s\n' "${libraries[@]}")" ]; then
  : # unpacked by an earlier run
else
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "Adding arm64 to the architectures apt knows (dpkg --add-architecture arm64)"
    "${sudo[@]}" dpkg --add-architecture arm64
  fi
  apt_get update -qq
  plan=$(mktemp)
  apt-get -s install --no-install-recommends "${arm64_libraries[@]}" >"$plan" 2>&1 ||
    fail "apt cannot install the arm64 libraries: $(grep -m1 '^E:' "$plan" || tail -n1 "$plan")"
  # An upgrade shows the installed version in brackets; a package of the
  # machine's own architecture carries no :arch suffix.
  changed=$(awk '/^Inst / && $3 ~ /^\[/ && $2 !~ /:arm64$/ { print $2 } /^Remv / && $2 !~ /:arm64$/ { print $2 }' "$plan")
  if [ -z "$changed" ]; then
    added=$(awk '/^Inst / && $2 !~ /:arm64$/ { print $2 }' "$plan")
    echo "Installing the arm64 libraries with multi-arch ($(grep -c '^Inst .*:arm64 ' "$plan") arm64" \
      "packages${added:+; new here: ${added//$'\n'/ }}); nothing of this machine's is upgraded or removed"
    apt_get install -y -qq --no-install-recommends "${arm64_libraries[@]}"
    apt_get clean
    root=/
  else
    echo "Installing the arm64 libraries with multi-arch would upgrade or remove $(wc -w <<<"$changed")" \
      "of this machine's packages ($(head -c 120 <<<"${changed//$'\n'/ }")...); leaving them as they are" \
      "and unpacking Debian's arm64 packages into build/arm64-root instead"
    unpack_root
  fi
  rm -f "$plan"
fi

jobs=${KESTRA1_JOBS:-$(nproc)}
echo "== arm64 (libraries from ${root})"
# A build made against the other place of the libraries starts afresh: the
# compiler's search paths are worked out once, at the first configure.
fresh=()
cache=build/arm64/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "KESTRA1_ARM64_ROOT:PATH=$root" "$cache"; then
  fresh=(--fresh)
fi
scripts/quietly.sh build/arm64/configure.log cmake --preset arm64 "${fresh[@]}" -DKESTRA1_ARM64_ROOT="$root"
scripts/quietly.sh build/arm64/build.log cmake --build --preset arm64 -j "$jobs"
[ "$mode" = test ] || exit 0

scripts/run-ctest.sh build/arm64 -j "$jobs"

echo "== arm64 capture matches the machine's own"
emulator=(qemu-aarch64-static)
[ "$root" = / ] || emulator+=(-L "$root")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first frames, one after the phase counters have wrapped many times,
# as pictures, as animations and as the lossless video. (Not the lossy
# videos: x264, for one, takes other shortcuts on each architecture.)
frames=1-60,5000
for side in native arm64; do
  if [ $side = native ]; then
    capture=("$native_capture")
  else
    capture=("${emulator[@]}" build/arm64/app/kestra1-capture)
  fi
  mkdir "$work/$side"
  "${capture[@]}" --frames "$frames" --png "$work/$side" >/dev/null
  "${capture[@]}" --frames "$frames" --gif "$work/$side/frames.gif" --apng "$work/$side/frames.apng" \
    --video "$work/$side/frames.mkv" >/dev/null
done
diff -r "$work/native" "$work/arm64" >&2 || fail "the arm64 capture differs from the machine's own"
echo "$(find "$work/arm64" -type f | wc -l) files identical"
