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
find_library(VARNE_CRYPTO_ARCHIVE NAMES libcrypto.a REQUIRED)

# The programs a player or a writer starts (the game and the tools: targets with the property
# VARNE_LINK_ARCHIVES) take the drawing, font, picture and codec libraries from the static
# archives Debian ships beside the shared ones (cairo with pixman, fontconfig with expat,
# freetype with brotli, libpng, libwebp, ogg and vorbis, libvpx, zlib). At every start the
# dynamic loader would map and relocate each shared library, and cairo's brings X11 and xcb,
# which these programs never call: static cairo takes only the image, PNG and font parts they
# use. The suites and benchmarks, some of which link these libraries' users (librsvg) as shared
# libraries too, keep the shared forms. Libraries without an archive (libsamplerate, libwebm)
# stay shared in both forms.
set(VARNE_ARCHIVE_NAMES cairo pixman-1 fontconfig expat freetype brotlidec brotlicommon png16 webp
    vorbisenc vorbis ogg vpx z)
set(varne_archives)
foreach(name IN LISTS VARNE_ARCHIVE_NAMES)
  find_library(VARNE_ARCHIVE_${name} NAMES lib${name}.a)
  if(NOT VARNE_ARCHIVE_${name})
    message(STATUS "lib${name}.a not found: the programs link the shared libraries")
    set(varne_archives)
    break()
  endif()
  list(APPEND varne_archives ${VARNE_ARCHIVE_${name}})
endforeach()
set(varne_program_libraries ${varne_pkg_libraries})
if(varne_archives)
  foreach(name IN LISTS VARNE_ARCHIVE_NAMES)
    list(FILTER varne_program_libraries EXCLUDE REGEX "/lib${name}\\.so$")
  endforeach()
  list(PREPEND varne_program_libraries ${varne_archives})
endif()
set_target_properties(PkgConfig::VARNE_PKGS PROPERTIES INTERFACE_LINK_LIBRARIES "")

add_library(varne_deps INTERFACE)
set(varne_archive_program "$<BOOL:$<TARGET_PROPERTY:VARNE_LINK_ARCHIVES>>")
target_link_libraries(varne_deps INTERFACE PkgConfig::VARNE_PKGS
  "$<IF:${varne_archive_program},${varne_program_libraries},${varne_pkg_libraries}>"
  ${VARNE_CRYPTO_ARCHIVE} Threads::Threads ${CMAKE_DL_LIBS})
# libwebm (libwebm-dev: the callback parser webm::WebmParser) ships no pkg-config file.
find_library(WEBM_LIBRARY webm REQUIRED)
find_path(WEBM_INCLUDE_DIR webm/webm_parser.h REQUIRED)
target_link_libraries(varne_deps INTERFACE ${WEBM_LIBRARY})
target_include_directories(varne_deps INTERFACE ${WEBM_INCLUDE_DIR})

# A program records only the shared libraries it calls: the dynamic loader maps and relocates
# each one at every start.
add_link_options(LINKER:--as-needed)
