# Where the optimized builds put the program's code.
#
# A frame of the waiting game runs a few hundred functions of the core, spread over the whole of
# its several megabytes of code: each frame, long after the last one, the processor finds their
# pages and lines afresh. Each function gets a section of its own, and with lld the functions
# listed in cmake/hot_functions.txt (those the main loop and the sound threads run while the
# sample game waits for a click, the most run first) are laid side by side at the start of the
# code, on a few dozen pages instead of a few hundred. What runs is the same code: only its
# addresses move. A name the list holds that the program no longer has is passed over; a new
# function missing from the list lands where it would without the list. scripts/hot_functions.py
# makes the list again from a callgrind run (its header says how); the test code_layout checks
# that the program still has most of the listed functions and that they lie together.
#
# The unoptimized, sanitizer and fuzzing builds keep the default layout, as does a build with
# VARNE_CODE_LAYOUT=OFF (to compare the two).
option(VARNE_CODE_LAYOUT "Lay the functions of a waiting frame side by side (optimized builds)" ON)
if(VARNE_CODE_LAYOUT AND NOT VARNE_SANITIZE AND NOT VARNE_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-ffunction-sections)
  if(VARNE_LLD AND NOT CMAKE_LINKER_TYPE)
    set(VARNE_HOT_FUNCTIONS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/hot_functions.txt)
    add_link_options(-Wl,--symbol-ordering-file=${VARNE_HOT_FUNCTIONS} -Wl,--no-warn-symbol-ordering)
  endif()
endif()

# Called once every target is made: each program is linked again when the list changes.
function(varne_code_layout_link_depends)
  if(NOT VARNE_HOT_FUNCTIONS)
    return()
  endif()
  set(dirs src tools)
  if(VARNE_TESTS)
    list(APPEND dirs tests)
  endif()
  if(VARNE_BENCH)
    list(APPEND dirs bench)
  endif()
  foreach(dir IN LISTS dirs)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VARNE_HOT_FUNCTIONS})
      endif()
    endforeach()
  endforeach()
endfunction()
