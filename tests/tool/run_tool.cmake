# run_tool(STATUS OUTPUT ARGS...): runs the tool (through RUNNER, the Wine
# runner on the Windows build) and fails unless it exits with STATUS and
# prints exactly OUTPUT (CR LF read as LF). Its standard error is left in
# last_errors for the caller to check. It runs in TOOL_DIRECTORY when the
# caller sets one.

# json_expect(JSON MEMBER... EXPECTED): fails unless the member at that path
# of the JSON text is EXPECTED (a string, number or true/false as CMake reads it).
function(json_expect json)
  list(POP_BACK ARGN expected)
  string(JSON actual ERROR_VARIABLE error GET "${json}" ${ARGN})
  if(error OR NOT actual STREQUAL "${expected}")
    message(FATAL_ERROR "JSON member ${ARGN}: [${actual}] (expected [${expected}]) ${error}\nin ${json}")
  endif()
endfunction()
function(run_tool expected_status expected_output)
  run_tool_output(${expected_status} ${ARGN})
  if(NOT last_output STREQUAL "${expected_output}")
    message(FATAL_ERROR "modelinfo ${ARGN}\n  output: [${last_output}]\n  expected: [${expected_output}]\n"
      "  errors: ${last_errors}")
  endif()
  set(last_errors "${last_errors}" PARENT_SCOPE)
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

# run_tool_output(STATUS ARGS...): the same, leaving the output in last_output
# for the caller to check.
function(run_tool_output expected_status)
  set(directory)
  if(TOOL_DIRECTORY)
    set(directory WORKING_DIRECTORY ${TOOL_DIRECTORY})
  endif()
  execute_process(COMMAND ${RUNNER} ${TOOL} ${ARGN} ${directory}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  string(REPLACE "\r\n" "\n" errors "${errors}")
  if(NOT status STREQUAL "${expected_status}")
    message(FATAL_ERROR "modelinfo ${ARGN}\n  exit ${status} (expected ${expected_status})\n"
      "  output: [${output}]\n  errors: ${errors}")
  endif()
  set(last_errors "${errors}" PARENT_SCOPE)
  set(last_output "${output}" PARENT_SCOPE)
endfunction()
