# Compiles a target's .cpp files in batches: one generated file per batch includes
# its sources by their path under `base`, found through `base` or the optional
# `include_dir` (a view of the same tree) on the include path, so the
# shared headers (Qt, the JSON library, the event model) are parsed once per batch.
# The batch text is the same in every checkout, so ccache hits across clones.
# Sources stay listed (for IDEs) but are not compiled on their own; call it after
# setting per-source properties. Names at file
# scope must therefore be unique within a target, anonymous namespaces included.
# Writes a batch's text, named after its first source.
function(_oruvelia_write_batch target first text)
  string(REGEX REPLACE "\\.cpp$" "" name "${first}")
  string(REGEX REPLACE "[/.]" "_" name "${name}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/${name}.cpp")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${text}" @ONLY)
  set_property(GLOBAL APPEND PROPERTY _oruvelia_batch_outputs "${out}")
endfunction()

# Where a target compiles its sources through a view of the tree (the parts), the
# meta-object code of a source's own header is compiled in the source's batch, where
# the header is already parsed, instead of in the target's separate moc unit, which
# parsed every header of the part again. The include names the header through the
# view, so moc runs on the view's path; the header's own path is kept from moc, or it
# would run twice. A header that gains a Qt macro later gets its code in the moc unit
# until the next configure; one that loses it gets an empty moc output.
function(_oruvelia_batch_own_moc source relative batch_var headers_var)
  string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
  if(NOT EXISTS "${header}")
    return()
  endif()
  file(STRINGS "${header}" qt_macros REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
  if(NOT qt_macros)
    return()
  endif()
  get_filename_component(folder "${relative}" DIRECTORY)
  get_filename_component(name "${header}" NAME_WE)
  if(folder)
    string(APPEND folder "/")
  endif()
  set(${batch_var} "${${batch_var}}#include \"${folder}moc_${name}.cpp\"\n" PARENT_SCOPE)
  set(${headers_var} ${${headers_var}} "${header}" PARENT_SCOPE)
endfunction()

# Ends the open batch: the one closed before it is written, and it is kept back in
# its place, so that a short remainder at the end can still join it.
macro(_oruvelia_close_batch)
  if(closed_first)
    _oruvelia_write_batch(${target} "${closed_first}" "${closed}")
  endif()
  set(closed "${batch}")
  set(closed_first "${first}")
  set(closed_cost ${cost})
  set(batch "")
  set(count 0)
  set(cost 0)
endmacro()

# `kib`: the most source text a batch holds, in KiB. What a compile of a batch
# takes (memory, time) grows with the code it compiles, not with its count of
# sources: a batch of many short tests costs what one of a few long ones does.
function(oruvelia_batch_sources target base kib)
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
  set(first "")
  set(count 0)
  set(cost 0)
  set(closed "")
  set(closed_first "")
  set(closed_cost 0)
  set(batched "")
  set(mocced_headers "")
  set_property(GLOBAL PROPERTY _oruvelia_batch_outputs "")
  math(EXPR budget "${kib} * 1024")
  math(EXPR shortest "${budget} * 3 / 4")
  math(EXPR remainder "${budget} / 4")
  foreach(source IN LISTS sources)
    get_filename_component(source "${source}" ABSOLUTE)
    # A source with flags of its own is compiled alone, with them.
    get_source_file_property(own_definitions "${source}" COMPILE_DEFINITIONS)
    if(own_definitions)
      continue()
    endif()
    list(APPEND batched "${source}")
    file(RELATIVE_PATH relative "${base}" "${source}")
    file(SIZE "${source}" size)
    # A source that would take the batch past the budget starts the next one.
    math(EXPR with "${cost} + ${size}")
    if(count GREATER 0 AND with GREATER budget)
      _oruvelia_close_batch()
    endif()
    if(count EQUAL 0)
      set(first "${relative}")
    endif()
    string(APPEND batch "#include \"${relative}\"\n")
    if(NOT include_dir STREQUAL base)
      _oruvelia_batch_own_moc("${source}" "${relative}" batch mocced_headers)
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR cost "${cost} + ${size}")
    # Past three quarters of the budget a batch also ends after a source whose
    # path hashes to a multiple of 4. These cuts depend on the sources' own
    # paths: a source added, removed or grown changes its own batch and seldom
    # the next, and every other batch keeps its text and name, so ccache still
    # holds them in every checkout.
    string(MD5 hash "${relative}")
    string(SUBSTRING "${hash}" 0 4 hash)
    math(EXPR cut "0x${hash} % 4")
    if(cut EQUAL 0 AND cost GREATER_EQUAL shortest)
      _oruvelia_close_batch()
    endif()
  endforeach()
  # A short remainder joins the batch before it, within the budget, rather than
  # paying for a batch.
  math(EXPR with "${closed_cost} + ${cost}")
  if(closed_first AND count GREATER 0 AND cost LESS remainder AND NOT with GREATER budget)
    string(APPEND closed "${batch}")
    set(count 0)
  endif()
  if(closed_first)
    _oruvelia_write_batch(${target} "${closed_first}" "${closed}")
  endif()
  if(count GREATER 0)
    _oruvelia_write_batch(${target} "${first}" "${batch}")
  endif()
  get_property(outputs GLOBAL PROPERTY _oruvelia_batch_outputs)
  set_property(GLOBAL PROPERTY _oruvelia_batch_outputs "")
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  if(mocced_headers)
    set_source_files_properties(${mocced_headers} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON)
  endif()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE "${include_dir}")
  # A batch includes its sources, so GCC takes a source's anonymous-namespace types
  # (test fixtures) for a header's and warns about them; they are file-local as meant.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
