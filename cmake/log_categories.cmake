# The log helper's (src/utils/log.cpp) table of the categories its lines belong
# to, one per top folder of src/ (tools/gen_log_categories.py), for the target
# that compiles the helper. It is made again when a source changes and written
# only when it changes, so only then does the helper's batch recompile.
function(oruvelia_log_categories target)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h)
  set(out ${CMAKE_BINARY_DIR}/generated/log_categories.inc)
  add_custom_command(OUTPUT ${out}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_log_categories.py ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_log_categories.py ${sources} VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
endfunction()
