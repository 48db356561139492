# The libraries of the browser build, under the target names the rooms link on the desktop.
# SDL2, SDL2_image, SDL2_ttf, Box2D, Ogg and Vorbis come with CMake configs in the sysroot;
# SQLite is a bare archive, OpenAL is Emscripten's own (over Web Audio), and songs decode with
# vorbisfile in place of libsndfile.
# Ours, not the stub of Emscripten's own SDL2 port in its sysroot.
set(SDL2_DIR ${ZIGBEAT_WEB_SYSROOT}/lib/cmake/SDL2 CACHE PATH "SDL2 of the browser build" FORCE)
find_package(SDL2 REQUIRED CONFIG)
# SDL2_image reads PNG with its bundled decoder, yet its config asks for libpng (and libjpeg)
# unless these targets exist.
add_library(PNG::PNG INTERFACE IMPORTED)
add_library(JPEG::JPEG INTERFACE IMPORTED)
find_package(SDL2_image REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(box2d REQUIRED CONFIG)
find_package(Vorbis REQUIRED CONFIG)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${ZIGBEAT_WEB_SYSROOT}/include)

add_library(PkgConfig::SQLITE3 STATIC IMPORTED)
set_target_properties(PkgConfig::SQLITE3 PROPERTIES
  IMPORTED_LOCATION ${ZIGBEAT_WEB_SYSROOT}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZIGBEAT_WEB_SYSROOT}/include)
add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
target_link_options(PkgConfig::OPENAL INTERFACE -lopenal)
add_library(PkgConfig::SNDFILE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SNDFILE INTERFACE Vorbis::vorbisfile)
add_library(Threads::Threads INTERFACE IMPORTED)

# The static libraries under the names the rooms link.
foreach(lib SDL2 SDL2_image SDL2_ttf)
  if(NOT TARGET ${lib}::${lib})
    add_library(${lib}::${lib} INTERFACE IMPORTED)
    target_link_libraries(${lib}::${lib} INTERFACE ${lib}::${lib}-static)
  endif()
endforeach()

# The import's analysis (scripts/web_deps.sh builds them): aubio, the Queen Mary tracker, whose
# headers include each other from their own folder, and libebur128.
add_library(zb_web_analysis INTERFACE IMPORTED)
target_link_libraries(zb_web_analysis INTERFACE ${ZIGBEAT_WEB_SYSROOT}/lib/libaubio.a
                      ${ZIGBEAT_WEB_SYSROOT}/lib/libqm-dsp.a ${ZIGBEAT_WEB_SYSROOT}/lib/libebur128.a)
target_include_directories(zb_web_analysis INTERFACE ${ZIGBEAT_WEB_SYSROOT}/include
                           ${ZIGBEAT_WEB_SYSROOT}/include/qm-dsp)

# A practice's song slowed with its pitch kept (scripts/web_deps.sh builds SoundTouch).
add_library(PkgConfig::SOUNDTOUCH STATIC IMPORTED)
set_target_properties(PkgConfig::SOUNDTOUCH PROPERTIES
  IMPORTED_LOCATION ${ZIGBEAT_WEB_SYSROOT}/lib/libSoundTouch.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZIGBEAT_WEB_SYSROOT}/include)

# The level file's zip (scripts/web_deps.sh builds libzip over zlib), under the desktop's name.
add_library(PkgConfig::LIBZIP STATIC IMPORTED)
set_target_properties(PkgConfig::LIBZIP PROPERTIES
  IMPORTED_LOCATION ${ZIGBEAT_WEB_SYSROOT}/lib/libzip.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZIGBEAT_WEB_SYSROOT}/include
  INTERFACE_LINK_LIBRARIES ${ZIGBEAT_WEB_SYSROOT}/lib/libz.a)
