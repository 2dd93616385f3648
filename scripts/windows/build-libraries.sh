#!/usr/bin/env bash
# Builds the libraries kestra1 needs on Windows (zlib, libpng, giflib, SDL2)
# with mingw-w64, as static libraries, from Debian's own source packages of
# this release: the same code the Linux build links, and nothing fetched
# from anywhere else. The sources come through a private apt state under
# the cache folder, so the machine's own apt configuration is not touched.
# Usage: build-libraries.sh CACHE_FOLDER   (the libraries go to CACHE/prefix)
set -euo pipefail

cache=$(realpath -m "$1")
toolchain=$(realpath "$(dirname "$0")/../../cmake/toolchains/mingw-w64-x86_64.cmake")
prefix="$cache/prefix"
recipe_stamp="$prefix/.built-$(sha256sum "$0" | cut -c1-16)"
if [ -e "$recipe_stamp" ]; then
  exit 0
fi
rm -rf "$cache"
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/apt/sources" \
  "$cache/src" "$prefix"

# deb-src entries for the mirrors and suites of the machine's own deb
# entries, in either of apt's two formats.
{
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
  done
} >"$cache/apt/sources/machine.list"
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
         gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
       }' "$sources" >"$cache/apt/sources/$(basename "$sources")"
done
apt_options=(-q -o "Dir::Etc::SourceList=$cache/apt/sources/machine.list"
  -o "Dir::Etc::SourceParts=$cache/apt/sources" -o "Dir::State::Lists=$cache/apt/lists"
  -o "Dir::Cache=$cache/apt/cache" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_options[@]}" update >"$cache/apt/update.log" 2>&1 ||
  { cat "$cache/apt/update.log" >&2; echo "build-libraries: cannot read Debian's source lists" >&2; exit 1; }

cd "$cache/src"
for package in zlib libpng1.6 giflib libsdl2; do
  # The newest version first; a security update's sources may not be on
  # every mirror, the release's own always are.
  if ! apt-get "${apt_options[@]}" source "$package" >"$package.log" 2>&1; then
    rm -rf ./"$package"[-_]*
    apt-get "${apt_options[@]}" source "$package/$(. /etc/os-release && echo "$VERSION_CODENAME")" \
      >"$package.log" 2>&1 ||
      { cat "$package.log" >&2; echo "build-libraries: cannot get the sources of $package" >&2; exit 1; }
  fi
done

host=x86_64-w64-mingw32
export CC=$host-gcc-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
cflags="-O2 -fstack-protector-strong"
jobs=${KESTRA1_JOBS:-$(nproc)}
cmake_build() {  # SOURCE BUILD [CMAKE OPTION...]
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKESTRA1_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" "$@" >"$build.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 &&
    cmake --install "$build" >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; echo "build-libraries: $source did not build" >&2; exit 1; }
}

# zlib and giflib: their makefiles build the Unix shared libraries, so the
# libraries' own sources are compiled here, into static libraries.
static_library() {  # FOLDER LIBRARY HEADER... -- SOURCE...
  local folder=$1 library=$2
  shift 2
  local headers=()
  while [ "$1" != -- ]; do headers+=("$1"); shift; done
  shift
  (cd "$folder" &&
    for c in "$@"; do $CC $cflags -c "$c.c" -o "$c.o" || exit 1; done &&
    $AR rcs "$library" "${@/%/.o}" &&
    install -D -m 644 "$library" "$prefix/lib/$library" &&
    install -D -m 644 -t "$prefix/include" "${headers[@]}") >"$library.log" 2>&1 ||
    { tail -n 40 "$library.log" >&2; echo "build-libraries: $library did not build" >&2; exit 1; }
}
static_library "$(echo zlib-*/)" libz.a zlib.h zconf.h -- adler32 compress crc32 deflate \
  gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil

cmake_build "$(echo libpng1.6-*/)" png-build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"

static_library "$(echo giflib-*/)" libgif.a gif_lib.h -- dgif_lib egif_lib gifalloc gif_err \
  gif_font gif_hash openbsd-reallocarray quantize

cmake_build "$(echo libsdl2-*/)" sdl-build -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_STATIC_PIC=OFF

# The licences of what gets linked into the programs, for the zip.
mkdir -p "$prefix/licences"
cp zlib-*/debian/copyright "$prefix/licences/zlib.txt"
cp libpng1.6-*/debian/copyright "$prefix/licences/libpng.txt"
cp giflib-*/debian/copyright "$prefix/licences/giflib.txt"
cp libsdl2-*/debian/copyright "$prefix/licences/SDL2.txt"

# The sources are not needed once built: the cache stays small.
rm -rf "$cache/src" "$cache/apt"
touch "$recipe_stamp"
