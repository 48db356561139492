#!/usr/bin/env bash
# Builds the libraries of the browser build from Debian's source packages into a private
# sysroot, once per set of source versions:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zigbeat/web-deps/<key>/sysroot   (and .../current ->)
# The system's apt setup is never touched: a private sources list and lists folder fetch
# the sources. A second run with the same versions does nothing.
set -euo pipefail

# The Debian bookworm (main suite) source versions the sysroot is built from.
sources=(
  libsdl2=2.26.5+dfsg-1
  libsdl2-image=2.6.3+dfsg-1
  libsdl2-ttf=2.20.1+dfsg-2
  freetype=2.12.1+dfsg-5+deb12u4
  box2d=2.4.1-3
  sqlite3=3.40.1-2+deb12u2
  libogg=1.3.5-3
  libvorbis=1.3.7-1
)
# Bumped when the build flags below change, so an old sysroot is not reused.
recipe=2

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/zigbeat/web-deps"
key="$(printf '%s\n' "recipe=$recipe" "${sources[@]}" | sha256sum | cut -c1-16)"
top="$cache_root/$key"
sysroot="$top/sysroot"
if [ -f "$top/done" ]; then
  ln -sfn "$key" "$cache_root/current"
  exit 0
fi

jobs="${ZIGBEAT_WEB_JOBS:-4}"
work="$top/work"
rm -rf "$work" "$sysroot"
mkdir -p "$work/src" "$work/lists/partial" "$sysroot"
log="$top/build.log"
: >"$log"
echo "web-deps: building the browser libraries into $sysroot (log: $log)"

# The Debian mirror apt already uses, as a deb-src line of the main suite only (the
# security suite's sources may be missing on the mirror).
mirror="$(grep -rhoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
  head -n1 | tr -d " " || true)"
mirror="${mirror:-http://deb.debian.org/debian}"
echo "deb-src ${mirror%/} bookworm main" >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/apt-cache")
mkdir -p "$work/apt-cache/archives/partial"
apt-get "${apt_private[@]}" update >>"$log" 2>&1
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "${sources[@]}" >>"$log" 2>&1)

# Unpacks one source package; prints its folder.
unpack() {
  local name="$1" dsc
  dsc="$(ls "$work/src/${name}"_*.dsc | head -n1)"
  (cd "$work/src" && dpkg-source --no-check --no-copy -x "$dsc" "$work/src/$name" >>"$log" 2>&1)
  echo "$work/src/$name"
}

# node 20 refuses the toolchain's default emulator flags and runs generated JS only
# without its own fetch; Debian's node modules hold the optimiser's acorn.
export NODE_OPTIONS=--no-experimental-fetch
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emulator="$(command -v node);--no-experimental-fetch"

cmake_lib() {  # cmake_lib NAME SOURCE_DIR [cmake args...]
  local name="$1" srcdir="$2"
  shift 2
  echo "web-deps: $name" | tee -a "$log"
  emcmake cmake -S "$srcdir" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$sysroot" -DCMAKE_PREFIX_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1
  cmake --build "$work/build-$name" -j "$jobs" >>"$log" 2>&1
  cmake --install "$work/build-$name" >>"$log" 2>&1
}

build_sdl2() {
  cmake_lib SDL2 "$(unpack libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF \
    -DSDL_PTHREADS=OFF -DSDL_TEST=OFF
}

build_small_libs() {
  cmake_lib ogg "$(unpack libogg)" -DINSTALL_DOCS=OFF
  cmake_lib vorbis "$(unpack libvorbis)"
  cmake_lib box2d "$(unpack box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
    -DBOX2D_BUILD_DOCS=OFF
  cmake_lib freetype "$(unpack freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

  # SQLite: the amalgamation made by its own configure with the host compiler, then
  # compiled for the browser without threads or extension loading.
  echo "web-deps: sqlite" | tee -a "$log"
  local sq
  sq="$(unpack sqlite3)"
  mkdir -p "$work/build-sqlite"
  (cd "$work/build-sqlite" && "$sq/configure" --disable-tcl >>"$log" 2>&1 && make sqlite3.c >>"$log" 2>&1)
  emcc -O2 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -c "$work/build-sqlite/sqlite3.c" \
    -o "$work/build-sqlite/sqlite3.o" >>"$log" 2>&1
  mkdir -p "$sysroot/lib" "$sysroot/include"
  emar rcs "$sysroot/lib/libsqlite3.a" "$work/build-sqlite/sqlite3.o"
  cp "$work/build-sqlite/sqlite3.h" "$sq/src/sqlite3ext.h" "$sysroot/include/" 2>/dev/null ||
    cp "$work/build-sqlite/sqlite3.h" "$sysroot/include/"
}

# SDL2's configure takes minutes: it runs beside the small libraries.
build_sdl2 &
sdl_pid=$!
small_ok=0
build_small_libs || small_ok=1
sdl_ok=0
wait "$sdl_pid" || sdl_ok=1
if [ "$small_ok" -ne 0 ] || [ "$sdl_ok" -ne 0 ]; then
  echo "web-deps: a library failed to build; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
fi

cmake_lib SDL2_image "$(unpack libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_JPG=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON -DSDL2IMAGE_BACKEND_STB=ON -DSDL2_DIR="$sysroot/lib/cmake/SDL2"
cmake_lib SDL2_ttf "$(unpack libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$sysroot/lib/cmake/SDL2"

# nlohmann/json is headers only: the host's copy serves.
mkdir -p "$sysroot/include"
cp -r /usr/include/nlohmann "$sysroot/include/"

rm -rf "$work"
printf '%s\n' "${sources[@]}" >"$top/done"
ln -sfn "$key" "$cache_root/current"
echo "web-deps: done ($sysroot)"
