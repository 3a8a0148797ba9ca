# Writes the CTest file of a GoogleTest executable's suites (see
# TestSuites.cmake). Called after each build with TEST_EXECUTABLE,
# TEST_LIST_FILE, TEST_REPORT_DIR, TEST_WORKING_DIR and TEST_TIMEOUT_PER_TEST.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 300
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# "Suite." (perhaps "  # TypeParam = ...") heads its tests, each indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  # A suite's report is named like the suite, "/" (of parameterised
  # suites) made "_".
  string(REPLACE "/" "_" report "${suite}")
  # Each test keeps the time it had as a process of its own. While CTest
  # knows no times of its own (a fresh build folder) it starts the dearest
  # first: the suites of most tests, so that no long one is left to run alone
  # at the end.
  math(EXPR timeout "${count_${suite}} * ${TEST_TIMEOUT_PER_TEST}")
  string(APPEND script
    "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
    " --gtest_also_run_disabled_tests [==[--gtest_output=xml:${TEST_REPORT_DIR}/${report}.xml]==])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${timeout} COST ${count_${suite}})\n")
endforeach()
file(WRITE "${TEST_LIST_FILE}" "${script}")
