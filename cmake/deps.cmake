# Libraries the engine calls (Debian packages, listed in scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VARNE_PKGS REQUIRED IMPORTED_TARGET
  sdl2 cairo freetype2 fontconfig libpng libwebp ogg vorbis vorbisenc vpx zlib libcrypto samplerate)

# SDL2 is compiled against but not linked: the window and sound backends load it when a program
# first opens a window or the sound output (src/platform/sdl_library.h), so the tools, and the
# game until it needs them, do not load it and the fifty libraries it brings. A program that
# calls SDL itself (a test of the window backend) links ${SDL2_LINK_LIBRARIES}.
pkg_check_modules(SDL2 REQUIRED sdl2)
get_target_property(varne_pkg_libraries PkgConfig::VARNE_PKGS INTERFACE_LINK_LIBRARIES)
list(REMOVE_ITEM varne_pkg_libraries ${SDL2_LINK_LIBRARIES})

# libcrypto: the engine uses only its Camellia block functions (src/stream/cipher.cpp), taken
# from the static archive (libssl-dev), a few kilobytes, instead of loading and relocating the
# whole shared library at every start.
pkg_check_modules(CRYPTO REQUIRED libcrypto)
list(REMOVE_ITEM varne_pkg_libraries ${CRYPTO_LINK_LIBRARIES})
set_target_properties(PkgConfig::VARNE_PKGS PROPERTIES INTERFACE_LINK_LIBRARIES "${varne_pkg_libraries}")
find_library(VARNE_CRYPTO_ARCHIVE NAMES libcrypto.a REQUIRED)

add_library(varne_deps INTERFACE)
target_link_libraries(varne_deps INTERFACE PkgConfig::VARNE_PKGS ${VARNE_CRYPTO_ARCHIVE} Threads::Threads ${CMAKE_DL_LIBS})
# libwebm (libwebm-dev: the callback parser webm::WebmParser) ships no pkg-config file.
find_library(WEBM_LIBRARY webm REQUIRED)
find_path(WEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
target_link_libraries(varne_deps INTERFACE ${WEBM_LIBRARY})
target_include_directories(varne_deps INTERFACE ${WEBM_INCLUDE_DIR})

# A program records only the shared libraries it calls: the dynamic loader maps and relocates
# each one at every start.
add_link_options(LINKER:--as-needed)
