# Compiles a test target's sources a folder at a time. A subsystem's tests
# share most of their headers and of the gtest, gmock and JSON templates they
# instantiate; one translation unit per folder parses and optimises those once
# instead of once per file, and the sanitizer build keeps one copy of each
# instantiation's check data per unit (every test process maps and registers
# all of it as it starts). Test files of one folder therefore share their
# file-local names: two helpers of the same name in one folder are a compile
# error; rename one, or mark its file SKIP_UNITY_BUILD_INCLUSION to compile it
# alone.
#
# Each unit includes its files by their path below `base` (an include folder
# of the target), so that the unit is the same text in every checkout and
# the compiler cache serves it to all of them.
set(ZUVI_TEST_UNIT_SIZE 12 CACHE STRING
  "Most test files compiled together in one unit (one folder per unit); 0 compiles each file alone")

function(zuvi_compile_by_folder target base)
  if(NOT ZUVI_TEST_UNIT_SIZE GREATER 0)
    return()
  endif()
  set(units "")
  foreach(source IN LISTS ARGN)
    # A file with options of its own keeps them, compiled alone, and so does
    # one marked to stay out of units.
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(options OR alone)
      continue()
    endif()
    file(RELATIVE_PATH relative "${base}" "${source}")
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    if(NOT DEFINED count_${folder})
      set(count_${folder} 0)
    endif()
    math(EXPR part "${count_${folder}} / ${ZUVI_TEST_UNIT_SIZE}")
    math(EXPR count_${folder} "${count_${folder}} + 1")
    set(unit "${folder}_${part}")
    if(NOT unit IN_LIST units)
      list(APPEND units ${unit})
      set(text_${unit} "// Generated: the test files of one folder, compiled together.\n")
    endif()
    string(APPEND text_${unit} "#include \"${relative}\"\n")
    # Still listed with the target, compiled through its unit.
    set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY ON)
  endforeach()
  foreach(unit IN LISTS units)
    set(path "${CMAKE_CURRENT_BINARY_DIR}/${target}_units/${unit}.cpp")
    # Written only when it changes, so an unchanged unit is not rebuilt.
    file(CONFIGURE OUTPUT "${path}" CONTENT "${text_${unit}}" @ONLY)
    target_sources(${target} PRIVATE "${path}")
  endforeach()
endfunction()
