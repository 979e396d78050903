# Runs the README's C example on BOARD with a fresh identity store and CONFIG,
# and compares its whole standard output, the library's line included.
include(${CMAKE_CURRENT_LIST_DIR}/case_row.cmake)
fresh_identity_store()
set(ENV{MODELINFO_WMI_REPOSITORY} ${BOARD})
execute_process(COMMAND ${RUNNER} ${PROGRAM} ${CONFIG} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REPLACE "\r\n" "\n" output "${output}")
set(expected "SetRegistryValue success\nORV2045PRO / K\nPanelBrightness 80\n")
if(NOT status STREQUAL "0" OR NOT output STREQUAL expected)
  message(FATAL_ERROR "exit ${status}, printed [${output}], expected [${expected}]\n${errors}")
endif()
