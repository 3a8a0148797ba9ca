# Registers a GoogleTest executable's tests with CTest one test suite at a
# time: each suite runs in a process of its own, its tests one after another
# in that process, as GoogleTest runs them.
#
# One process per test would start the executable once per test. That start
# is most of a small test's time (the sanitizer build registers and, at exit,
# scans for leaks megabytes of check data in every process), and a suite's
# shared set-up (the media its tests read, made once per suite) would be made
# again for every test. Suites still start clean: nothing one suite leaves in
# its process reaches another.
#
# Each suite writes GoogleTest's XML report of its tests into
# `<build folder>/gtest-reports/<target>/`, so that a run still counts tests,
# not suites (scripts/test.sh reads them).
#
# The list of suites is taken from the executable after each build, as
# gtest_discover_tests takes its list of tests.
set(ZUVI_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/WriteTestSuites.cmake")

function(zuvi_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT_PER_TEST" "")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(report_dir "${CMAKE_BINARY_DIR}/gtest-reports/${target}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_LIST_FILE=${list_file}"
            -D "TEST_REPORT_DIR=${report_dir}"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_TIMEOUT_PER_TEST=${arg_TIMEOUT_PER_TEST}"
            -P "${ZUVI_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${list_file}\")\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
