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
# The import's analysis libraries (the page imports a song in a worker), built into the same
# sysroot after the others, with a mark of their own: a sysroot made before them gains them.
analysis_sources=(
  aubio=0.4.9-4.3
  qm-dsp=1.7.1-6
  libebur128=1.2.6-1
)
analysis_recipe=1
# SoundTouch for a practice's slowed song (stepwise_stretch.h), a step of its own: its own
# mark, work folder and log, so it joins a sysroot made before it without touching the rest.
stretch_sources=(
  soundtouch=2.3.2+ds1-1
)
stretch_recipe=1
# The level file's zip reader and writer (import/level_file.h): zlib and libzip, with a mark of
# their own as well. Emscripten's own zlib port cannot serve: Debian's Emscripten keeps its cache
# frozen and the port would fetch its source from outside; zlib is built here from Debian's
# source with the port's recipe (its C files, -O2, one archive), its names prefixed with z_ as
# zlib's own configure --zprefix does: FreeType's bundled inflate already defines the plain ones
# (and z_errmsg, which the prefix leaves as it is, so zlib's own is renamed).
zip_sources=(
  zlib=1:1.2.13.dfsg-1
  libzip=1.7.3-1
)
zip_recipe=3

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/zigbeat/web-deps"
key="$(printf '%s\n' "recipe=$recipe" "${sources[@]}" | sha256sum | cut -c1-16)"
top="$cache_root/$key"
sysroot="$top/sysroot"
analysis_key="$(printf '%s\n' "recipe=$analysis_recipe" "${analysis_sources[@]}" | sha256sum | cut -c1-16)"
analysis_mark="$top/analysis-$analysis_key"
stretch_key="$(printf '%s\n' "recipe=$stretch_recipe" "${stretch_sources[@]}" | sha256sum | cut -c1-16)"
stretch_mark="$top/stretch-$stretch_key"

# SoundTouch compiled file by file from its upstream tarball (its own build is autotools),
# floats as Debian's is, without the x86 code; headers under include/soundtouch as Debian's.
stretch_step() {
  [ -f "$stretch_mark" ] && [ -f "$sysroot/lib/libSoundTouch.a" ] && return 0
  local swork="$top/work-stretch" slog="$top/stretch.log" mirror st f o out=()
  rm -rf "$swork"
  mkdir -p "$swork/src" "$swork/lists/partial" "$swork/apt-cache/archives/partial" "$swork/build"
  : >"$slog"
  echo "web-deps: building SoundTouch into $sysroot (log: $slog)"
  mirror="$(grep -rhoE 'https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
    head -n1 | tr -d " " || true)"
  mirror="${mirror:-http://deb.debian.org/debian}"
  echo "deb-src ${mirror%/} bookworm main" >"$swork/sources.list"
  local apt_stretch=(-o "Dir::Etc::SourceList=$swork/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$swork/lists" -o "Dir::Cache=$swork/apt-cache")
  apt-get "${apt_stretch[@]}" update >>"$slog" 2>&1
  (cd "$swork/src" && apt-get "${apt_stretch[@]}" source --download-only "${stretch_sources[@]}" >>"$slog" 2>&1) ||
    echo "web-deps: SoundTouch: only part of the source came (see $slog)" >>"$slog"
  st="$swork/src/soundtouch"
  mkdir -p "$st"
  tar -xf "$(ls "$swork/src"/soundtouch_*.orig.tar.* | head -n1)" -C "$st" --strip-components=1
  for f in AAFilter BPMDetect FIFOSampleBuffer FIRFilter InterpolateCubic InterpolateLinear \
      InterpolateShannon PeakFinder RateTransposer SoundTouch TDStretch cpu_detect_x86; do
    o="$swork/build/$f.o"
    NODE_OPTIONS=--no-experimental-fetch em++ -O2 -DNDEBUG -DSOUNDTOUCH_DISABLE_X86_OPTIMIZATIONS \
      -I"$st/include" -c "$st/source/SoundTouch/$f.cpp" -o "$o" >>"$slog" 2>&1 ||
      { echo "web-deps: SoundTouch failed to build; the end of $slog:" >&2; tail -n 30 "$slog" >&2; exit 1; }
    out+=("$o")
  done
  mkdir -p "$sysroot/lib" "$sysroot/include/soundtouch"
  emar rcs "$sysroot/lib/libSoundTouch.a" "${out[@]}"
  cp "$st"/include/*.h "$sysroot/include/soundtouch/"
  rm -rf "$swork"
  rm -f "$top"/stretch-*
  : >"$stretch_mark"
}
# A sysroot that is built already gains it now (one being built gains it at the end).
[ -f "$top/done" ] && stretch_step
zip_key="$(printf '%s\n' "recipe=$zip_recipe" "${zip_sources[@]}" | sha256sum | cut -c1-16)"
zip_mark="$top/zip-$zip_key"
if [ -f "$top/done" ] && [ -f "$analysis_mark" ] && [ -f "$zip_mark" ]; then
  ln -sfn "$key" "$cache_root/current"
  exit 0
fi

jobs="${ZIGBEAT_WEB_JOBS:-4}"
work="$top/work"
log="$top/build.log"
libs_done=0
[ -f "$top/done" ] && libs_done=1
if [ "$libs_done" -eq 0 ]; then
  rm -rf "$work" "$sysroot"
  : >"$log"
  echo "web-deps: building the browser libraries into $sysroot (log: $log)"
else
  rm -rf "$work"
  [ -f "$analysis_mark" ] ||
    echo "web-deps: building the import's analysis libraries into $sysroot (log: $log)"
  [ -f "$zip_mark" ] || echo "web-deps: building zlib and libzip into $sysroot (log: $log)"
fi
mkdir -p "$work/src" "$work/lists/partial" "$sysroot"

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
if [ "$libs_done" -eq 0 ]; then
  (cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "${sources[@]}" >>"$log" 2>&1)
fi
# Each analysis source on its own: a mirror that lacks a package's Debian part still serves
# its upstream tarball, which is all these builds use.
[ -f "$analysis_mark" ] || for s in "${analysis_sources[@]}"; do
  (cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "$s" >>"$log" 2>&1) ||
    echo "web-deps: $s: only part of the source came (see $log)" >>"$log"
done
(cd "$work/src" && apt-get "${apt_private[@]}" source --download-only "${zip_sources[@]}" >>"$log" 2>&1)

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

# The upstream tarball of a source package, unpacked; prints its folder.
unpack_upstream() {
  local name="$1" tarball
  tarball="$(ls "$work/src/${name}"_*.orig.tar.* | head -n1)"
  mkdir -p "$work/src/$name"
  tar -xf "$tarball" -C "$work/src/$name" --strip-components=1
  echo "$work/src/$name"
}

# aubio, qm-dsp and libebur128 for the page's import worker. aubio and qm-dsp are compiled
# file by file (their own builds are waf and qmake): aubio with its own FFT (Debian's links
# FFTW, not built here), qm-dsp with its bundled kissfft, as its Linux makefile builds it.
build_analysis_libs() {
  cmake_lib ebur128 "$(unpack libebur128)" -DENABLE_INTERNAL_QUEUE_H=ON -DBUILD_STATIC_LIBS=ON

  echo "web-deps: aubio" | tee -a "$log"
  local au out=() f o
  au="$(unpack_upstream aubio)"
  mkdir -p "$work/build-aubio"
  for f in $(cd "$au/src" && ls *.c */*.c | grep -vE 'io/(sink|source)_(apple|avcodec|sndfile)|io/utils_apple|io/audio_unit|dct_(accelerate|fftw|ipp)'); do
    o="$work/build-aubio/$(echo "$f" | tr / _).o"
    emcc -O2 -std=gnu99 -DHAVE_STDLIB_H -DHAVE_STDIO_H -DHAVE_MATH_H -DHAVE_STRING_H -DHAVE_ERRNO_H \
      -DHAVE_LIMITS_H -DHAVE_STDARG_H -DHAVE_C99_VARARGS_MACROS -DHAVE_WAVREAD -DHAVE_WAVWRITE \
      -I"$au/src" -c "$au/src/$f" -o "$o" >>"$log" 2>&1
    out+=("$o")
  done
  mkdir -p "$sysroot/lib" "$sysroot/include/aubio"
  emar rcs "$sysroot/lib/libaubio.a" "${out[@]}"
  (cd "$au/src" && find . -name '*.h' -exec cp --parents {} "$sysroot/include/aubio/" \;)

  echo "web-deps: qm-dsp" | tee -a "$log"
  local qm
  qm="$(unpack_upstream qm-dsp)"
  out=()
  mkdir -p "$work/build-qm-dsp"
  # The onset detection function and the tempo tracker, and what they use.
  for f in dsp/onsets/DetectionFunction.cpp dsp/onsets/PeakPicking.cpp \
      dsp/phasevocoder/PhaseVocoder.cpp dsp/transforms/FFT.cpp dsp/tempotracking/TempoTrackV2.cpp \
      dsp/signalconditioning/DFProcess.cpp dsp/signalconditioning/Filter.cpp \
      dsp/signalconditioning/FiltFilt.cpp dsp/signalconditioning/Framer.cpp maths/MathUtilities.cpp \
      ext/kissfft/kiss_fft.c ext/kissfft/tools/kiss_fftr.c; do
    o="$work/build-qm-dsp/$(echo "$f" | tr / _).o"
    em++ -x "$([ "${f##*.}" = c ] && echo c || echo c++)" -O2 -DNDEBUG -ffast-math \
      -Dkiss_fft_scalar=double -I"$qm" -I"$qm/ext/kissfft" -I"$qm/ext/kissfft/tools" \
      -c "$qm/$f" -o "$o" >>"$log" 2>&1
    out+=("$o")
  done
  emar rcs "$sysroot/lib/libqm-dsp.a" "${out[@]}"
  mkdir -p "$sysroot/include/qm-dsp"
  (cd "$qm" && find base dsp maths ext/kissfft -name '*.h' -exec cp --parents {} "$sysroot/include/qm-dsp/" \;)
}

# zlib as Emscripten's port builds it, then libzip over it without crypto or other codecs: a
# level file is stored or deflated, never encrypted.
build_zip_libs() {
  echo "web-deps: zlib" | tee -a "$log"
  local zl out=() f o
  zl="$(unpack zlib)"
  sed -i 's|^#ifdef Z_PREFIX .*|#if 1 /* Z_PREFIX, as configure --zprefix sets it */|' "$zl/zconf.h"
  grep -q '^#if 1 /\* Z_PREFIX' "$zl/zconf.h"
  mkdir -p "$work/build-zlib" "$sysroot/lib" "$sysroot/include"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
      inftrees trees uncompr zutil; do
    o="$work/build-zlib/$f.o"
    emcc -O2 -w -Dz_errmsg=z_zlib_errmsg -I"$zl" -c "$zl/$f.c" -o "$o" >>"$log" 2>&1
    out+=("$o")
  done
  emar rcs "$sysroot/lib/libz.a" "${out[@]}"
  cp "$zl/zlib.h" "$zl/zconf.h" "$sysroot/include/"

  cmake_lib libzip "$(unpack libzip)" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DZLIB_INCLUDE_DIR="$sysroot/include" -DZLIB_LIBRARY="$sysroot/lib/libz.a"
}

if [ "$libs_done" -eq 1 ]; then
  if [ ! -f "$analysis_mark" ]; then
    build_analysis_libs || { echo "web-deps: an analysis library failed to build; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
    : >"$analysis_mark"
  fi
  if [ ! -f "$zip_mark" ]; then
    rm -f "$top"/zip-*
    build_zip_libs || { echo "web-deps: zlib or libzip failed to build; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
    : >"$zip_mark"
  fi
  rm -rf "$work"
  ln -sfn "$key" "$cache_root/current"
  echo "web-deps: done ($sysroot)"
  exit 0
fi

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

build_analysis_libs || { echo "web-deps: an analysis library failed to build; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
build_zip_libs || { echo "web-deps: zlib or libzip failed to build; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
rm -rf "$work"
printf '%s\n' "${sources[@]}" >"$top/done"
: >"$analysis_mark"
: >"$zip_mark"
stretch_step
ln -sfn "$key" "$cache_root/current"
echo "web-deps: done ($sysroot)"
