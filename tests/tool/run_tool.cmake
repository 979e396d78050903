# Running the tool from a test script, on either build. RUNNER is the Wine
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

# run_tool(STATUS OUTPUT ARGS...): the same, and fails unless the tool
# prints exactly OUTPUT.
function(run_tool expected_status expected_output)
  run_tool_output(${expected_status} ${ARGN})
  if(NOT last_output STREQUAL "${expected_output}")
    message(FATAL_ERROR "modelinfo ${ARGN}\n  output: [${last_output}]\n  expected: [${expected_output}]\n"
      "  errors: ${last_errors}")
  endif()
  set(last_errors "${last_errors}" PARENT_SCOPE)
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

# expected_output(VARIABLE FIXTURE): the text of FIXTURE, an output of the
# tool kept once in tool/expected/ for every case and script that expects it.
# run_tool_expecting(STATUS FIXTURE ARGS...): run_tool, expecting FIXTURE.
function(expected_output variable fixture)
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/expected/${fixture} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
function(run_tool_expecting expected_status fixture)
  expected_output(expected ${fixture})
  run_tool(${expected_status} "${expected}" ${ARGN})
  set(last_errors "${last_errors}" PARENT_SCOPE)
  set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

# json_expect(JSON MEMBER... EXPECTED): fails unless the member at that path
# of the JSON text is EXPECTED (a string, a number, or ON/OFF for a boolean).
# json_type_expect(JSON MEMBER... KIND): the same for its kind (NULL, OBJECT, ...).
function(json_expect json)
  json_member_expect(GET "${json}" ${ARGN})
endfunction()
function(json_type_expect json)
  json_member_expect(TYPE "${json}" ${ARGN})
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

# case_fields(CASE NAME...): the '|'-separated fields of a table's CASE in
# the variables NAME... of the caller, in order; a field named `arguments` is
# a command line with ',' between its words.
function(case_fields case)
  string(REPLACE "|" ";" fields "${case}")
  set(index 0)
  foreach(name IN LISTS ARGN)
    list(GET fields ${index} value)
    if("x${name}" STREQUAL "xarguments")  # never a variable's value, whatever the policies
      string(REPLACE "," ";" value "${value}")
    endif()
    set(${name} "${value}" PARENT_SCOPE)
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()
