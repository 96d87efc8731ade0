# Compiles a target's .cpp files in batches: one generated file per batch includes
# its sources by their path under `base`, found through `base` or the optional
# `include_dir` (a view of the same tree) on the include path, so the
# shared headers (Qt, the JSON library, the event model) are parsed once per batch.
# The batch text is the same in every checkout, so ccache hits across clones.
# Sources stay listed (for IDEs) but are not compiled on their own; call it after
# setting per-source properties. Names at file
# scope must therefore be unique within a target, anonymous namespaces included.
function(oruvelia_batch_sources target base size)
  if(NOT ORUVELIA_BATCH_BUILD)
    return()
  endif()
  set(include_dir "${base}")
  if(ARGC GREATER 3)
    set(include_dir "${ARGV3}")
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(SORT sources)
  set(batch "")
  set(count 0)
  set(index 0)
  set(outputs "")
  set(batched "")
  foreach(source IN LISTS sources)
    get_filename_component(source "${source}" ABSOLUTE)
    # A source with flags of its own is compiled alone, with them.
    get_source_file_property(own_definitions "${source}" COMPILE_DEFINITIONS)
    if(own_definitions)
      continue()
    endif()
    list(APPEND batched "${source}")
    file(RELATIVE_PATH relative "${base}" "${source}")
    string(APPEND batch "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${index}.cpp")
      file(CONFIGURE OUTPUT "${out}" CONTENT "${batch}" @ONLY)
      list(APPEND outputs "${out}")
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${index}.cpp")
    file(CONFIGURE OUTPUT "${out}" CONTENT "${batch}" @ONLY)
    list(APPEND outputs "${out}")
  endif()
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE "${include_dir}")
  # A batch includes its sources, so GCC takes a source's anonymous-namespace types
  # (test fixtures) for a header's and warns about them; they are file-local as meant.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
