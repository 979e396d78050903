# Running the tool from a script of tool/ that compares its answers with the
# library's (the fleet check's agreement), on either build. RUNNER is the Wine
# runner on the Windows build (empty on the host), TOOL the built program; it
# runs in TOOL_DIRECTORY when the caller sets one. CR LF is read as LF.

# run_tool_output(STATUS ARGS...): runs the tool and fails unless it exits
# with STATUS; leaves its standard output in last_output and its standard
# error in last_errors for the caller to check.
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

# json_expect(JSON MEMBER... EXPECTED): fails unless the member at that path
# of the JSON text is EXPECTED (a string, a number, or ON/OFF for a boolean).
function(json_expect json)
  json_member_expect(GET "${json}" ${ARGN})
endfunction()
function(json_member_expect mode json)
  list(POP_BACK ARGN expected)
  string(JSON actual ERROR_VARIABLE error ${mode} "${json}" ${ARGN})
  if(error OR NOT actual STREQUAL "${expected}")
    message(FATAL_ERROR "JSON member ${ARGN} (${mode}): [${actual}] (expected [${expected}]) ${error}\nin ${json}")
  endif()
endfunction()

# empty_identity_store(): a fresh identity key, as each session starts: Wine's
# own reg.exe under Wine (started directly, not looked up through start.exe),
# a new store file (STORE) on the host. Only a deleted key or one that was not
# there counts: anything else stops the session with reg's output, since a
# key left behind would make every later step a wrong test.
function(empty_identity_store)
  if(RUNNER)
    execute_process(COMMAND ${RUNNER} "C:\\windows\\system32\\reg.exe" delete "HKLM\\SOFTWARE\\ORVA" /f
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE "\r\n" "\n" output "${output}")
    if(NOT status EQUAL 0 AND NOT (status EQUAL 1 AND output STREQUAL "reg: Unable to find the specified registry key\n"))
      message(FATAL_ERROR "emptying the identity store: reg delete HKLM\\SOFTWARE\\ORVA\n"
        "  exit ${status}\n  output: [${output}]\n  errors: ${errors}")
    endif()
  else()
    file(REMOVE ${STORE} ${STORE}-wal ${STORE}-shm)
  endif()
endfunction()
