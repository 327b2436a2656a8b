# velt_unit_tests(<name> SOURCES <file>... LIBRARIES <library>...): a folder's unit tests, one
# executable, each of its tests a test of ctest's own.
function(velt_unit_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
