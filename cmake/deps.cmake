# Libraries the engine calls (Debian packages, listed in scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VARNE_PKGS REQUIRED IMPORTED_TARGET
  sdl2 cairo freetype2 fontconfig libpng libwebp ogg vorbis vorbisenc vpx zlib libcrypto samplerate)

add_library(varne_deps INTERFACE)
target_link_libraries(varne_deps INTERFACE PkgConfig::VARNE_PKGS Threads::Threads)
# libwebm (libwebm-dev: the callback parser webm::WebmParser) ships no pkg-config file.
find_library(WEBM_LIBRARY webm REQUIRED)
find_path(WEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
target_link_libraries(varne_deps INTERFACE ${WEBM_LIBRARY})
target_include_directories(varne_deps INTERFACE ${WEBM_INCLUDE_DIR})
