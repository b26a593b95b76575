# Libraries the engine calls (Debian packages, listed in scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(VARNE_PKGS REQUIRED IMPORTED_TARGET
  cairo freetype2 fontconfig libpng libwebp ogg vorbis vorbisenc vpx zlib libcrypto samplerate)

add_library(varne_deps INTERFACE)
target_link_libraries(varne_deps INTERFACE PkgConfig::VARNE_PKGS Threads::Threads ${CMAKE_DL_LIBS})
# libwebm (libwebm-dev: the callback parser webm::WebmParser) ships no pkg-config file.
find_library(WEBM_LIBRARY webm REQUIRED)
find_path(WEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
target_link_libraries(varne_deps INTERFACE ${WEBM_LIBRARY})
target_include_directories(varne_deps INTERFACE ${WEBM_INCLUDE_DIR})

# SDL2 is compiled against but not linked: the window and sound backends load it when a program
# first opens a window or the sound output (src/platform/sdl_library.h), so the tools, and the
# game until it needs them, do not load it and the fifty libraries it brings. A program that
# calls SDL itself (a test of the window backend) links PkgConfig::SDL2.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_include_directories(varne_deps INTERFACE ${SDL2_INCLUDE_DIRS})
target_compile_options(varne_deps INTERFACE ${SDL2_CFLAGS_OTHER})

# A program records only the shared libraries it calls: the dynamic loader maps and relocates
# each one at every start.
add_link_options(LINKER:--as-needed)
