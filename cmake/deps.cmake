# Libraries the engine calls (Debian packages, listed in scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VARNE_PKGS REQUIRED IMPORTED_TARGET
  sdl2 cairo freetype2 fontconfig libpng libwebp ogg vorbis vorbisenc vpx zlib libcrypto samplerate)

add_library(varne_deps INTERFACE)
target_link_libraries(varne_deps INTERFACE PkgConfig::VARNE_PKGS Threads::Threads)
# libwebm ships no pkg-config file.
find_library(WEBM_LIBRARY webm)
if(WEBM_LIBRARY)
  target_link_libraries(varne_deps INTERFACE ${WEBM_LIBRARY})
endif()
