#!/usr/bin/env bash
# Builds kestra1 for 64-bit Windows on Debian 12 with mingw-w64: first the
# libraries it links (zlib, libpng, giflib, SDL2) from Debian's own sources,
# kept in build/windows-deps for the next time, then the programs with the
# windows preset. Leaves build/windows/kestra1.exe, kestra1-capture.exe and
# the screen saver kestra1.scr, which need no DLL beside them, and the zip a
# Windows user unpacks:
# build/windows/kestra1-VERSION-windows-x86_64.zip.
# KESTRA1_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows

jobs=${KESTRA1_JOBS:-$(nproc)}
echo "== windows: libraries"
KESTRA1_JOBS=$jobs scripts/windows/build-libraries.sh build/windows-deps

echo "== windows: programs"
# wine runs the test programs once as they are built, to list their tests.
export WINEDEBUG=${WINEDEBUG:--all}
# The first wine program of a new machine makes wine's prefix: two test
# listings at once race for it (one finds the server's folder gone), so it
# is made here first, alone, and its server waited out.
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true
timeout 120 wineserver -w || true
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

version=$(sed -n 's/^project(kestra1 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="kestra1-$version-windows-x86_64"
staging="build/windows/zip/$name"
rm -rf build/windows/zip "build/windows/$name.zip"
mkdir -p "$staging/licences"
cp build/windows/kestra1.exe build/windows/kestra1-capture.exe build/windows/kestra1.scr "$staging/"
# Windows' own editors want CR LF. The README is the Windows user's own,
# not the repository's, which is about building on Debian.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' scripts/windows/README.txt >"$staging/README.txt"
sed 's/$/\r/' LICENSE >"$staging/LICENSE.txt"
for licence in build/windows-deps/prefix/licences/*.txt \
  /usr/share/doc/mingw-w64-x86-64-dev/copyright:mingw-w64.txt \
  /usr/share/doc/gcc-mingw-w64-base/copyright:gcc-runtime.txt; do
  from=${licence%%:*}
  to=${licence#*:}
  [ "$to" = "$licence" ] && to=$(basename "$from")
  # The programs write their PNGs with zlib alone: libpng is linked into
  # the tests only, so its licence does not travel with them.
  [ "$to" = libpng.txt ] && continue
  sed 's/$/\r/' "$from" >"$staging/licences/$to"
done
(cd build/windows/zip && zip -q -r -X "../$name.zip" "$name")
rm -rf build/windows/zip
echo "Built build/windows/kestra1.exe, kestra1-capture.exe, kestra1.scr and build/windows/$name.zip"
