# `modelinfo check CONFIG.json --boards`, the fleet check, on either build:
# the example boards, saved SMBIOS tables and a file that is no board, each
# identified as a computer with nothing stored, against one configuration,
# with the settings --require names. SOURCE is the project's folder, WORK a
# scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/fleet.json [=[{
  "ORV2045PRO": {"K": {"PanelBrightness": 80, "Fan": "high"}},
  "FLD7TABLET": {"R": {"PanelBrightness": 60, "Fan": 2}},
  "ORVA Slim 15 Notebo": {"0": {"Fan": 1}}
}]=])
file(WRITE ${WORK}/notes.txt "not a board\n")
set(boards examples/boards tests/tool/data/boards ${WORK}/notes.txt)

string(LENGTH "${WORK}/notes.txt" notes_width)
string(LENGTH "tests/tool/data/boards/beyond-ascii.dmi" width)
if(notes_width GREATER width)
  set(width ${notes_width})
endif()
# BOARD|IDENTITY|SOURCE|ENTRY ('.' for ';'), in the order the boards are named, each folder's files by name.
set(rows
  "examples/boards/identity.json|\"ORV2045PRO\" / \"K\"|board identity|FAIL: entry /ORV2045PRO/K. /ORV2045PRO/K/Fan is a string, not a number or boolean"
  "examples/boards/no-options.json|\"\" / \"\"|none|FAIL: not identified (no board configuration options): the library looks up \"\" / \"\" (//) and finds no entry"
  "examples/boards/placeholder.json|\"ORVA Slim 15 Notebo\" / \"0\"|computer model|FAIL: entry /ORVA Slim 15 Notebo/0. /ORVA Slim 15 Notebo/0 has no member \"PanelBrightness\""
  "tests/tool/data/boards/beyond-ascii.dmi|(depends on the code page)|-|DEPENDS: depends on the code page (name the fleet's with --codepage): 1252: \"\\xC4BCDEFGHIJ\" / \"K\". 65001: \"\\xEF\\xBF\\xBDBCDEFGH\" / \"I\""
  "tests/tool/data/boards/tablet.dmi|\"FLD7TABLET\" / \"R\"|board identity|entry /FLD7TABLET/R"
  "${WORK}/notes.txt|-|-|FAIL: ${WORK}/notes.txt is not a WMI repository (nor an SMBIOS table): ")
run_tool_output(1 check ${WORK}/fleet.json --boards ${boards} --require PanelBrightness,Fan)
string(REPLACE ";" "." table "${last_output}")  # a CMake list's separator, in the rows
string(REGEX MATCHALL "[^\n]*\n" lines "${table}")
list(LENGTH lines count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "check --boards: ${count} lines, expected a heading, 6 rows, the counts and the reasons:\n${last_output}")
endif()
list(GET lines 0 heading)
if(NOT heading MATCHES "^BOARD +IDENTITY +SOURCE +ENTRY\n$")
  message(FATAL_ERROR "check --boards: heading [${heading}]")
endif()
set(at 1)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 board)
  list(GET row 1 identity)
  list(GET row 3 entry)
  list(GET lines ${at} line)
  string(FIND "${line}" "${board} " board_at)
  string(FIND "${line}" "  ${entry}" entry_at)
  string(FIND "${line}" "  ${identity}  " identity_at)
  if(NOT board_at EQUAL 0 OR entry_at EQUAL -1 OR identity_at EQUAL -1)
    message(FATAL_ERROR "check --boards: row [${line}], expected ${board} ... ${entry}")
  endif()
  math(EXPR at "${at} + 1")
endforeach()
list(GET lines 7 summary)
list(GET lines 8 reasons)
if(NOT summary STREQUAL "${WORK}/fleet.json: boards 6, pass 1, fail 4, depends 1, warnings 0\n" OR NOT reasons STREQUAL
   "${WORK}/fleet.json: not passing by reason: depends-on-code-page 1, missing-setting 2, not-a-board 1, not-identified 1\n")
  message(FATAL_ERROR "check --boards: [${summary}${reasons}]")
endif()

# --json: the same table.
run_tool_output(1 check ${WORK}/fleet.json --boards ${boards} --require PanelBrightness,Fan --json)
json_expect("${last_output}" passed 1)
json_expect("${last_output}" failed 4)
json_expect("${last_output}" counts depends 1)
json_expect("${last_output}" reasons missing-setting 2)
json_expect("${last_output}" required 1 Fan)
json_expect("${last_output}" boards 0 entry /ORV2045PRO/K)
json_expect("${last_output}" boards 0 missing 0 key Fan)
json_expect("${last_output}" boards 0 passes OFF)
json_expect("${last_output}" boards 0 reason missing-setting)
json_expect("${last_output}" boards 1 source none)
json_expect("${last_output}" boards 1 reason not-identified)
json_type_expect("${last_output}" boards 1 systemConfiguration STRING)
json_expect("${last_output}" boards 2 missing 0 reason "/ORVA Slim 15 Notebo/0 has no member \"PanelBrightness\"")
json_expect("${last_output}" boards 3 kind "SMBIOS table")
json_expect("${last_output}" boards 3 status depends)
json_type_expect("${last_output}" boards 3 entry NULL)
json_type_expect("${last_output}" boards 3 systemConfiguration NULL)
json_expect("${last_output}" boards 3 candidates 0 codePage 1252)
json_expect("${last_output}" boards 3 candidates 0 systemConfigurationHex c442434445464748494a)
json_expect("${last_output}" boards 3 candidates 1 codePage 65001)
json_expect("${last_output}" boards 3 candidates 1 systemConfigurationHex efbfbd42434445464748)
json_expect("${last_output}" boards 3 candidates 1 serialNumber I)
json_expect("${last_output}" boards 4 board tests/tool/data/boards/tablet.dmi)
json_expect("${last_output}" boards 4 systemConfiguration FLD7TABLET)
json_expect("${last_output}" boards 4 serialNumber R)
json_expect("${last_output}" boards 4 passes ON)
json_type_expect("${last_output}" boards 5 error STRING)

# Every board passing: exit 0; the shipped example against the boards it names.
run_tool_output(0 check ${WORK}/fleet.json --boards tests/tool/data/boards/tablet.dmi --require PanelBrightness)
run_tool_output(0 check examples/config.json --boards examples/boards/identity.json examples/boards/placeholder.json
  --require PanelBrightness)
if(NOT last_output MATCHES "examples/config.json: boards 2, pass 2, fail 0, depends 0, warnings 0\n$")
  message(FATAL_ERROR "check --boards on the example: ${last_output}")
endif()
# Usage: --require needs --boards, and --boards excludes --board.
run_tool(2 "" check examples/config.json --require PanelBrightness)
run_tool(2 "" check examples/config.json --boards examples/boards --board examples/boards/identity.json)
# A configuration that cannot be read: the error object, no table.
run_tool_output(1 check ${WORK}/no-such.json --boards examples/boards --json)
json_expect("${last_output}" error kind cannot-open)
