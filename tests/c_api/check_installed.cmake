# modelinfo_c as an application meets it: installs the build into a prefix,
# builds the README's C example against the installed tree alone through its
# CMake package (and on the host also through pkg-config), and runs it on an
# example board with a fresh identity store; under Wine from a folder that
# holds nothing but the program and modelinfo_c.dll.
#   BUILD the build folder, SOURCE the project, EXAMPLE the example's source,
#   WORK a scratch folder, GENERATOR, TOOLCHAIN (Windows), RUNNER (Windows),
#   STORE (host), C_COMPILER (host)
include(${CMAKE_CURRENT_LIST_DIR}/case_row.cmake)
file(REMOVE_RECURSE ${WORK})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\n  exit ${status}\n${output}\n${errors}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
set(toolchain)
if(TOOLCHAIN)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
# The package folder named too: the cross build's find root would re-root a
# prefix path under the MinGW sysroot.
# The package accepts its own release and, while the major is 0, no other
# minor: a request of the one before is refused.
file(STRINGS ${SOURCE}/VERSION release LIMIT_COUNT 1)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" request "${release}")
set(consumer_configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/consumer -G ${GENERATOR} ${toolchain}
  -DCMAKE_PREFIX_PATH=${WORK}/prefix -Dmodelinfo_c_DIR=${WORK}/prefix/lib/cmake/modelinfo_c -DEXAMPLE=${EXAMPLE})
run(${consumer_configure} -B ${WORK}/consumer -DREQUEST=${request})
run(${CMAKE_COMMAND} --build ${WORK}/consumer)
if(CMAKE_MATCH_1 EQUAL 0 AND CMAKE_MATCH_2 GREATER 0)
  math(EXPR earlier "${CMAKE_MATCH_2} - 1")
  execute_process(COMMAND ${consumer_configure} -B ${WORK}/consumer-earlier -DREQUEST=0.${earlier}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(status EQUAL 0 OR NOT errors MATCHES "version: ${release}")
    message(FATAL_ERROR "find_package(modelinfo_c 0.${earlier}) took release ${release} (exit ${status}):\n${errors}")
  endif()
endif()

set(programs)
if(RUNNER)
  file(MAKE_DIRECTORY ${WORK}/alone)
  file(COPY ${WORK}/consumer/consumer.exe ${WORK}/prefix/bin/modelinfo_c.dll DESTINATION ${WORK}/alone)
  file(GLOB beside RELATIVE ${WORK}/alone ${WORK}/alone/*)
  list(SORT beside)
  if(NOT beside STREQUAL "consumer.exe;modelinfo_c.dll")
    message(FATAL_ERROR "the program's folder holds ${beside}")
  endif()
  list(APPEND programs ${WORK}/alone/consumer.exe)
else()
  list(APPEND programs ${WORK}/consumer/consumer)
  # pkg-config, the way a Makefile builds it.
  set(ENV{PKG_CONFIG_PATH} ${WORK}/prefix/lib/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs modelinfo_c OUTPUT_VARIABLE flags RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config knows no modelinfo_c in ${WORK}/prefix/lib/pkgconfig")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c99 -Wall -Wextra -pedantic -Werror ${EXAMPLE} ${flags}
    -Wl,-rpath,${WORK}/prefix/lib -o ${WORK}/pkg-config-consumer)
  list(APPEND programs ${WORK}/pkg-config-consumer)
endif()

foreach(program IN LISTS programs)
  fresh_identity_store()
  set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/identity.json)
  execute_process(COMMAND ${RUNNER} ${program} ${SOURCE}/examples/config.json
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(expected "SetRegistryValue success\nORV2045PRO / K\nPanelBrightness 80\n")
  if(NOT status STREQUAL "0" OR NOT output STREQUAL expected)
    message(FATAL_ERROR "${program}: exit ${status}, printed [${output}], expected [${expected}]\n${errors}")
  endif()
endforeach()
