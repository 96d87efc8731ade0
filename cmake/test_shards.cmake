# Registers `target` as `shards` CTest tests named <name>.<i>, each running its part
# of the program's tests in one process (gtest's own sharding), so Qt, fonts and the
# zone database start once per shard, not once per test; `env` (";NAME=value…") is
# added to the environment.
function(oruvelia_add_shards target name shards env)
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}.${i} COMMAND ${target})
    set_tests_properties(${name}.${i} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}${env}"
      # The same shard under another zone writes the same screenshots: never at once.
      RESOURCE_LOCK ${target}.${i})
  endforeach()
endfunction()
