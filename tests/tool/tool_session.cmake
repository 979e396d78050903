# The tool as a user runs it, on either build: a stored identity written with
# `reg write`, then `identify` and `get-int` taking it, the lookups that find
# no integer, files that cannot be opened, a deep document, and the stored
# identity explained and refreshed. RUNNER is the Wine runner on the Windows
# build (empty on the host), TOOL the built program, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/config.json [=[{"MODEL-T": {"4": {"Brightness": 80, "Touch": true, "Gain": -2.5}}}]=])

run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz MODEL-T)
run_tool(0 "" reg write "SOFTWARE\\ORVA" SerialNumber --sz 4)
run_tool_expecting(0 identify_model_t_4.txt identify)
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

# A document 60,000 arrays deep, which the library reads, prints whole.
string(REPEAT "[" 60000 open)
string(REPEAT "]" 60000 close)
file(WRITE ${WORK}/deep.json "${open}${close}")
run_tool_output(0 read-json ${WORK}/deep.json)
string(LENGTH "${last_output}" printed)
string(SUBSTRING "${last_output}" 0 11 head)
math(EXPR tail_at "${printed} - 4")
string(SUBSTRING "${last_output}" ${tail_at} 4 tail)
if(NOT head STREQUAL "[\n  [\n    [" OR NOT tail STREQUAL "]\n]\n")
  message(FATAL_ERROR "read-json of 60,000 nested arrays: [${head}] ... [${tail}]")
endif()

# The stored identity explained, then refreshed on a board with nothing to
# decode: identify --refresh decides first, so it keeps the stored identity
# and says why it exits 1.
run_tool_output(0 explain --dry-run --json)
json_expect("${last_output}" source "stored identity")
json_expect("${last_output}" systemConfiguration MODEL-T)
json_expect("${last_output}" serialNumber 4)
json_type_expect("${last_output}" stores NULL)
run_tool(0 "" reg write "SOFTWARE\\ORVA" ModelName --sz KEPT)
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/empty-board.json)
file(WRITE ${WORK}/empty-board.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": null}]}}]=])
run_tool(1 "" identify --refresh)
if(NOT last_errors MATCHES "nothing to identify from: .* gives no board configuration options; the stored identity is kept")
  message(FATAL_ERROR "identify --refresh with nothing to identify from: not said why: ${last_errors}")
endif()
run_tool_expecting(0 identity_model_t_kept_4.txt identity)
run_tool(0 "" identity clear)
