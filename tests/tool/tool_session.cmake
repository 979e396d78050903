# The tool as a user runs it, on either build: a stored identity written with
# `reg write`, then `identify` and `get-int` taking it, the lookups that find
# no integer, and files that cannot be opened. RUNNER is the Wine runner on the Windows build
# (empty on the host), TOOL the built program, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/config.json [=[{"MODEL-T": {"4": {"Brightness": 80, "Touch": true, "Gain": -2.5}}}]=])

run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz MODEL-T)
run_tool(0 "" reg write "SOFTWARE\\ORVA" SerialNumber --sz 4)
run_tool(0 "system configuration: MODEL-T\nserial number: 4\n" identify)
run_tool(0 "80\n" get-int Brightness ${WORK}/config.json)
run_tool(0 "1\n" get-int Touch ${WORK}/config.json)
run_tool(0 "-2\n" get-int Gain ${WORK}/config.json)
# A lookup that finds no integer: exit 3, the file, the identity and the
# first member missing or of the wrong kind named before the library's text.
file(WRITE ${WORK}/odd.json [=[{"MODEL-T": {"4": {"Text": "5", "List": [1]}}, "OTHER": []}]=])
foreach(case
    "config.json|Missing|/MODEL-T/4 has no member \"Missing\""
    "odd.json|Text|/MODEL-T/4/Text is a string, not a number or boolean"
    "odd.json|List|/MODEL-T/4/List is an array, not a number or boolean")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 config)
  list(GET case 1 key)
  list(GET case 2 gap)
  run_tool(3 "" get-int ${key} ${WORK}/${config})
  string(FIND "${last_errors}" "${WORK}/${config} holds no integer setting \"${key}\" for system configuration \"MODEL-T\", serial number \"4\": ${gap}\n" at)
  string(FIND "${last_errors}" "modelinfo: json type_error 302: " library_at)
  if(at EQUAL -1 OR library_at LESS at)
    message(FATAL_ERROR "get-int ${key} ${config}: the failure is not named as expected:
${last_errors}")
  endif()
endforeach()

# Files that cannot be read: exit 1, and the library's own line on standard
# error, leaving standard output empty.
run_tool(1 "" read-json ${WORK}/missing.json)
if(NOT last_errors MATCHES "Error opening [^
]*missing.json!")
  message(FATAL_ERROR "read-json of a missing file: the library's line is not on standard error: ${last_errors}")
endif()
run_tool(1 "" get-int Brightness ${WORK}/missing.json)
if(NOT last_errors MATCHES "missing.json cannot be opened")
  message(FATAL_ERROR "get-int on a missing file: not named: ${last_errors}")
endif()
