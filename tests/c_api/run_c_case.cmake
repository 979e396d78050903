# Runs one row of cases.txt through the C99 program on a fresh identity store
# with the row's board, and compares what the library printed on standard
# output with the row's "printed" (the program compares the rest).
#   RUNNER   the Wine runner (Windows build), empty on the host
#   LAUNCHER what starts PROGRAM (mono for the C# runner), empty for a native one
#   PROGRAM  c_api_cases, CASES cases.txt, SOURCE the project, ROW the row
#   STORE    the host's registry store file for the row
include(${CMAKE_CURRENT_LIST_DIR}/case_row.cmake)
case_row(${CASES} ${ROW} row)

fresh_identity_store()
if(row_board STREQUAL "-")
  unset(ENV{MODELINFO_WMI_REPOSITORY})
else()
  set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/${row_board})
endif()

execute_process(COMMAND ${LAUNCHER} ${RUNNER} ${PROGRAM} ${CASES} ${SOURCE} ${ROW}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r\n" "\n" output "${output}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${ROW}: exit ${status}\n${errors}")
endif()

set(expected "${row_printed}")
if(expected STREQUAL "-")
  set(expected "")
endif()
string(REPLACE "\\n" "\n" expected "${expected}")
string(REGEX MATCH "[^ ]+$" file "${row_operation}")
string(REPLACE "{path}" "${SOURCE}/${file}" expected "${expected}")
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "${ROW}: printed [${output}], expected [${expected}]")
endif()
message(STATUS "${errors}")
