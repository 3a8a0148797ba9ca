# Configures the project without test hooks (only the core library and the
# check that links it), builds the check and runs it. Called by CTest with
# SOURCE_DIR, BINARY_DIR and GENERATOR.
#
# What it proves is decided by the preprocessor (which rows and switches are
# compiled in), not by the optimiser: the core library is compiled unoptimised
# and without debug information, a fraction of a full build's time.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
          -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0
          -DZUVI_TEST_HOOKS=OFF -DZUVI_BUILD_APP=OFF -DZUVI_BUILD_TESTS=OFF -DZUVI_HOOKS_OFF_CHECK=ON
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring without test hooks failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target zuvi_hooks_off_check RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building without test hooks failed")
endif()
execute_process(COMMAND ${BINARY_DIR}/zuvi_hooks_off_check RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "the build without test hooks holds test seams")
endif()
