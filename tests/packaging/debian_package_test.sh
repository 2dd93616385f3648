#!/usr/bin/env bash
# Builds the Debian package with CPack and inspects it: the control fields,
# the computed dependencies and the files with their owners and modes.
# Where the wallpaper is built, its own package too: its files, its
# dependencies (Qt's, and Plasma's desktop), none of the main package's
# libraries but its own.
# Usage: debian_package_test.sh BUILD_DIR FILE_LIST VERSION ARCHITECTURE [PLASMA_FILE_LIST]
set -uo pipefail
build=$1 list=$2 version=$3 arch=$4 plasma_list=${5:-}
. "$(dirname "$0")/tree_checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
  finish
fi
deb=$work/out/kestra1_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  fail "no package named $(basename "$deb"); cpack made: $(ls "$work/out")"
  finish
fi

field() { dpkg-deb -f "$deb" "$1"; }

# Control fields: the exact values, then the shape of the free ones.
while read -r name want; do
  got=$(field "$name")
  [ "$got" = "$want" ] || fail "$name is '$got', not '$want'"
done <<FIELDS
Package kestra1
Version $version
Architecture $arch
Section misc
Priority optional
FIELDS
field Maintainer | grep -Eqx '[^<>]+ <[^ <>@]+@[^ <>@]+>' ||
  fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
field Installed-Size | grep -Eqx '[0-9]+' || fail "no Installed-Size"

# Depends is computed by dpkg-shlibdeps from the libraries the programs link,
# with the version floor the library's symbols file gives (libX11's gives
# none).
depends=$(field Depends)
for library in libc6 libstdc++6 libsdl2-2.0-0 libx11-6 libgif7 zlib1g \
  libavformat59 libavcodec59 libswscale6 libavutil57; do
  grep -Eq "(^|, )${library//+/\\+}( \(>= [^)]+\))?(,|$)" <<<"$depends" ||
    fail "Depends lacks $library: $depends"
done
grep -Eq '(^|, )libc6 \(>= [0-9]' <<<"$depends" || fail "Depends has no version floor for libc6: $depends"
for build_only in -dev g++ cmake; do
  ! grep -q -- "$build_only" <<<"$depends" || fail "Depends names a build tool ($build_only): $depends"
done

# Description: a synopsis Debian accepts, then a long description.
summary=$(field Description | head -1)
[ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "synopsis '$summary' is empty or too long"
case "$summary" in
  *.) fail "synopsis ends with a full stop: $summary" ;;
  [A-Z]* | "A "* | "An "* | "The "*) fail "synopsis starts with a capital or an article: $summary" ;;
esac
long_lines=$(field Description | tail -n +2 | grep -c '^ ')
[ "$long_lines" -ge 3 ] || fail "the long description has $long_lines line(s)"
field Description | tail -n +2 | awk 'length > 80 { bad = 1 } END { exit bad }' ||
  fail "a long description line is longer than 80 characters"

# Control archive: the checksums dpkg verifies files with.
# Read whole first: grep -q stops early, and under pipefail the writer's
# broken pipe would fail the check now and then.
control_listing=$(dpkg-deb -I "$deb")
grep -Eq '^ +[0-9]+ bytes, +[0-9]+ lines +md5sums' <<<"$control_listing" ||
  fail "the control archive has no md5sums"

# Files: owned by root, Debian's modes, all under /usr, the expected set.
listing=$(dpkg-deb -c "$deb")
awk '$2 != "root/root" { print "  " $6 " is owned by " $2; bad = 1 } END { exit bad }' \
  <<<"$listing" >&2 || fail "files not owned by root"
check_modes "$(awk '{ sub(/^\./, "", $6); print $1, $6 }' <<<"$listing")"

dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root" /usr "$list" "$version"
for program in "$work"/root/usr/bin/*; do
  file -b "$program" | grep -q ', stripped' || fail "$program is not stripped"
done

if [ -n "$plasma_list" ]; then
  wallpaper=$work/out/kestra1-plasma_${version}_${arch}.deb
  if [ ! -f "$wallpaper" ]; then
    fail "no package named $(basename "$wallpaper"); cpack made: $(ls "$work/out")"
    finish
  fi
  [ "$(dpkg-deb -f "$wallpaper" Package)" = kestra1-plasma ] || fail "the wallpaper's package is misnamed"
  wallpaper_depends=$(dpkg-deb -f "$wallpaper" Depends)
  for needed in libqt5quick5 libqt5qml5 libqt5gui5 libqt5core5a plasma-workspace; do
    # Qt's GUI libraries come with their OpenGL ES builds as alternatives.
    grep -Eq "(^|, )$needed( \(>= [^)]+\))?( \|[^,]*)?(,|$)" <<<"$wallpaper_depends" ||
      fail "the wallpaper's Depends lacks $needed: $wallpaper_depends"
  done
  for not_needed in libsdl2 libavcodec -dev; do
    ! grep -q -- "$not_needed" <<<"$wallpaper_depends" ||
      fail "the wallpaper's Depends names $not_needed: $wallpaper_depends"
  done
  ! grep -q "qt5\|plasma" <<<"$depends" || fail "the main package depends on Qt or Plasma: $depends"
  listing=$(dpkg-deb -c "$wallpaper")
  awk '$2 != "root/root" { print "  " $6 " is owned by " $2; bad = 1 } END { exit bad }' \
    <<<"$listing" >&2 || fail "the wallpaper's files are not owned by root"
  check_modes "$(awk '{ sub(/^\./, "", $6); print $1, $6 }' <<<"$listing")"
  dpkg-deb -x "$wallpaper" "$work/wallpaper-root"
  check_tree "$work/wallpaper-root" /usr "$plasma_list" "$version"
  file -b "$(find "$work/wallpaper-root" -name '*.so')" | grep -q ', stripped' ||
    fail "the wallpaper's module is not stripped"
fi

finish
