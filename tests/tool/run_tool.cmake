# run_tool(STATUS OUTPUT ARGS...): runs the tool (through RUNNER, the Wine
# runner on the Windows build) and fails unless it exits with STATUS and
# prints exactly OUTPUT (CR LF read as LF). Its standard error is left in
# last_errors for the caller to check.
function(run_tool expected_status expected_output)
  execute_process(COMMAND ${RUNNER} ${TOOL} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  if(NOT status STREQUAL "${expected_status}" OR NOT output STREQUAL "${expected_output}")
    message(FATAL_ERROR "modelinfo ${ARGN}\n  exit ${status} (expected ${expected_status})\n"
      "  output: [${output}]\n  expected: [${expected_output}]\n  errors: ${errors}")
  endif()
  set(last_errors "${errors}" PARENT_SCOPE)
endfunction()
