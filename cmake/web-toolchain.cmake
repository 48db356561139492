# The browser build: Debian's Emscripten toolchain over the private sysroot that
# `scripts/setup web` builds (the libraries from Debian's source packages).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(DEFINED ENV{ZIGBEAT_WEB_SYSROOT})
  set(ZIGBEAT_WEB_SYSROOT "$ENV{ZIGBEAT_WEB_SYSROOT}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(ZIGBEAT_WEB_SYSROOT "$ENV{XDG_CACHE_HOME}/zigbeat/web-deps/current/sysroot")
else()
  set(ZIGBEAT_WEB_SYSROOT "$ENV{HOME}/.cache/zigbeat/web-deps/current/sysroot")
endif()
if(NOT EXISTS "${ZIGBEAT_WEB_SYSROOT}/lib/libSDL2.a")
  message(FATAL_ERROR "no browser libraries at ${ZIGBEAT_WEB_SYSROOT}: run scripts/setup web")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${ZIGBEAT_WEB_SYSROOT}")
list(APPEND CMAKE_PREFIX_PATH "${ZIGBEAT_WEB_SYSROOT}")
# node 20 refuses the toolchain's default emulator flags (try-runs would silently fail).
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE FILEPATH "" FORCE)
