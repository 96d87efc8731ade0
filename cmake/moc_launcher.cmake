# moc runs through a small wrapper that tunes glibc's heap for it.
#
# Each moc run reads every Qt header its class header includes (about 260 files for
# a widget) into buffers that glibc maps, hands back and maps again, faulting each
# 4 KiB page in anew: two thirds of a run went to that. With a padded heap kept
# between allocations and its memory in huge pages, a part's moc step takes a
# third of the CPU time, with the same output. (The compiler is left alone: the
# same settings made GCC slower; it has its own preload, see CMakeLists.txt.)
# Unknown settings are ignored by older C libraries, so the wrapper is harmless there.
get_target_property(oruvelia_moc_program Qt6::moc IMPORTED_LOCATION)
set(oruvelia_moc_wrapper ${CMAKE_BINARY_DIR}/moc-tuned)
file(CONFIGURE OUTPUT ${oruvelia_moc_wrapper} @ONLY CONTENT [[#!/bin/sh
GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864:glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}
export GLIBC_TUNABLES
exec "@oruvelia_moc_program@" "$@"
]])
file(CHMOD ${oruvelia_moc_wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

# Gives every target below `dir` that runs moc the wrapper.
function(oruvelia_use_moc_wrapper dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${oruvelia_moc_wrapper})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    oruvelia_use_moc_wrapper(${subdirectory})
  endforeach()
endfunction()
# Once every target exists: at the end of the top directory (also after an early return).
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL oruvelia_use_moc_wrapper ${CMAKE_SOURCE_DIR})
