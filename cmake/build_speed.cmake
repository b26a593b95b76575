# What makes a whole build quicker without changing what it builds.
#
# The linker: lld (Debian package lld) when it is installed; it links the large sanitizer
# executables several times faster than the default linker.
find_program(VARNE_LLD ld.lld)
if(VARNE_LLD AND NOT CMAKE_LINKER_TYPE)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers (VARNE_PCH, which ./test.sh turns on): the standard headers most sources
# include, and GoogleTest with gmock for the suites, parsed once per build instead of once per
# source. Off by default: a precompiled header holds the absolute paths of the build folder, so
# the objects built with it are not shared through a compiler cache between work trees.
option(VARNE_PCH "Precompile the standard headers (and GoogleTest for the suites)" OFF)
set(VARNE_PCH_STD <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <functional> <map> <memory> <mutex> <string> <string_view> <unordered_map>
    <vector>)

# varne_precompile(TARGET [FROM OTHER | HEADERS ...]): TARGET compiles with the precompiled
# standard headers, built by the first target that asks and reused by the others; or reuses the
# header OTHER built; or builds its own of the standard headers and HEADERS. Targets sharing one
# need the same compile options.
function(varne_precompile target)
  if(NOT VARNE_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FROM" "HEADERS")
  if(NOT arg_FROM AND NOT arg_HEADERS)
    get_property(arg_FROM GLOBAL PROPERTY VARNE_PCH_STD_TARGET)
    if(NOT arg_FROM)
      set_property(GLOBAL PROPERTY VARNE_PCH_STD_TARGET ${target})
    endif()
  endif()
  if(arg_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_FROM})
  else()
    set(headers)
    foreach(header IN LISTS VARNE_PCH_STD arg_HEADERS)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
