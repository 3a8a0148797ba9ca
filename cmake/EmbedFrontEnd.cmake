# Builds the front end with Vite, then compiles every file of dist/ into a
# Brotli-compressed read-only table linked into the executable.
find_program(NPM_PROGRAM npm REQUIRED)

file(GLOB_RECURSE ZUVI_WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/*)
list(FILTER ZUVI_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
list(FILTER ZUVI_WEB_SOURCES EXCLUDE REGEX "/web/test/")

set(ZUVI_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(ZUVI_DIST_STAMP ${CMAKE_BINARY_DIR}/front_end_build.stamp)
add_custom_command(
  OUTPUT ${ZUVI_DIST_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env ZUVI_DIST_DIR=${ZUVI_DIST_DIR} ${NPM_PROGRAM} run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch ${ZUVI_DIST_STAMP}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  DEPENDS ${ZUVI_WEB_SOURCES} ${CMAKE_SOURCE_DIR}/vite.config.ts
          ${CMAKE_SOURCE_DIR}/package.json ${CMAKE_SOURCE_DIR}/tsconfig.json
  COMMENT "Building the front end"
  VERBATIM)

add_executable(zuvi_embed_assets tools/embed_assets.cpp)
target_link_libraries(zuvi_embed_assets PRIVATE PkgConfig::BROTLIENC)
# GCC 12 at -O3 reports a false overlap (-Wrestrict) inside std::string's
# operator+ inlined here; the code is sound.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zuvi_embed_assets PRIVATE -Wno-restrict)
endif()
# The generator is a build tool: sanitizers would only slow it down.
if(ZUVI_SANITIZE)
  target_compile_options(zuvi_embed_assets PRIVATE -fno-sanitize=all)
  target_link_options(zuvi_embed_assets PRIVATE -fno-sanitize=all)
endif()

set(ZUVI_EMBEDDED_CPP ${CMAKE_BINARY_DIR}/generated/embedded_front_end.cpp)
add_custom_command(
  OUTPUT ${ZUVI_EMBEDDED_CPP}
  COMMAND zuvi_embed_assets ${ZUVI_DIST_DIR} ${ZUVI_EMBEDDED_CPP}
  DEPENDS zuvi_embed_assets ${ZUVI_DIST_STAMP}
  COMMENT "Compressing the front end into the asset table"
  VERBATIM)

add_library(zuvi_embedded_front_end STATIC ${ZUVI_EMBEDDED_CPP})
target_link_libraries(zuvi_embedded_front_end PUBLIC zuvi_core)
