# Registers `target` as `shards` CTest tests named <name>.<i>, each running its part
# of the program's tests in one process (gtest's own sharding), so Qt, fonts and the
# zone database start once per shard, not once per test; `env` (";NAME=value…") is
# added to the environment. A program named in ORUVELIA_TEST_SECONDS gets its shards'
# share of those seconds as their COST: with no timings of an earlier run (a fresh
# clone), CTest starts the longest first instead of last.
function(oruvelia_add_shards target name shards env)
  string(REGEX REPLACE "\\..*" "" program "${name}")
  oruvelia_test_seconds(${program} seconds)
  math(EXPR cost "${seconds} / ${shards}")
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.${i} COMMAND ${target})
    set_tests_properties(${name}.${i} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}${env}"
      # The same shard under another zone writes the same screenshots: never at once.
      RESOURCE_LOCK ${target}.${i}
      COST ${cost})
  endforeach()
endfunction()

# Seconds the tests of the programs that wait longest (screens, real windows,
# programs they start, the sync engine's retries and streams) took in one zone, in
# a cold run on 8 cores; the rest take a few seconds a shard. Waiting costs no CPU:
# a program's shards are as many as keep each near 15 s, so that the longest start
# first and none is left alone at the end of the run.
set(ORUVELIA_TEST_SECONDS calendar=115 sync=150 services=95 host=86 note=54 todo=51 course=43 app=37 settings=36 logic=15)

# The seconds of `program` by the table above (0 when it is not named).
function(oruvelia_test_seconds program out)
  set(seconds 0)
  foreach(entry IN LISTS ORUVELIA_TEST_SECONDS)
    if(entry MATCHES "^${program}=([0-9]+)$")
      set(seconds ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# The shards of a program of `source_count` test sources: one per 8 sources, and
# enough that a long program's shards take about 15 s each (gtest deals the tests
# out in turn, so one slow test still makes its shard the longest).
function(oruvelia_shard_count program source_count out)
  math(EXPR shards "(${source_count} + 7) / 8")
  oruvelia_test_seconds(${program} seconds)
  math(EXPR by_time "(${seconds} + 14) / 15")
  if(by_time GREATER shards)
    set(shards ${by_time})
  endif()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()
