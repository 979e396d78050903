# The fleet check's rows and counts, on either build: nothing checked is no
# pass, every entry of a folder is a row, an empty identity is what the
# library looks up, the counts read alike for any number, and the options
# that choose what fails and what is shown. SOURCE is the project's folder,
# WORK a scratch folder.
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(REMOVE_RECURSE ${WORK}/empty ${WORK}/mixed)
file(MAKE_DIRECTORY ${WORK}/empty ${WORK}/mixed/sub)
file(WRITE ${WORK}/config.json [=[{
  "ORV2045PRO": {"K": {"A": 1}},
  "ABCDEFG": {"": {"A": 2}},
  "": {"": {"A": 3}}
}]=])
file(WRITE ${WORK}/two-empty.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": ["", ""]}]}}]=])
file(WRITE ${WORK}/short.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": ["ABCDEFG"]}]}}]=])
file(WRITE ${WORK}/empty-file.json "")
file(COPY ${SOURCE}/examples/boards/identity.json DESTINATION ${WORK}/mixed)
# A saved table cut short inside a structure.
execute_process(COMMAND head -c 120 ${SOURCE}/tests/tool/data/boards/tablet.dmi OUTPUT_FILE ${WORK}/cut.dmi
  RESULT_VARIABLE cut)
if(NOT cut EQUAL 0)
  message(FATAL_ERROR "head -c 120: ${cut}")
endif()
set(mixed_rows 2)
if(NOT RUNNER)  # links and FIFOs as the host's file system has them
  file(CREATE_LINK ${WORK}/no-such-board ${WORK}/mixed/dangling SYMBOLIC)
  execute_process(COMMAND mkfifo ${WORK}/mixed/fifo RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "mkfifo failed: ${made}")
  endif()
  set(mixed_rows 4)
endif()
set(config ${WORK}/config.json)

# EXIT|OUTPUT MATCHES (';' as '.')|ARGS (',' between)
set(cases
  # Nothing checked is no pass: an empty folder is a failing row.
  "1|${WORK}/empty +- +- +FAIL: ${WORK}/empty is an empty folder: no board to check\n.*: boards 1, pass 0, fail 1, depends 0, warnings 0\n.*by reason: empty-folder 1\n$|--boards,${WORK}/empty"
  # Every entry of a folder is a row: a subfolder fails as one.
  "1|${WORK}/mixed/identity.json .*entry /ORV2045PRO/K\n.*${WORK}/mixed/sub +- +- +FAIL: ${WORK}/mixed/sub is a folder: folders inside a folder are not searched\n.*boards ${mixed_rows}, pass 1, fail|--boards,${WORK}/mixed"
  # An empty identity: what the library looks up, and a failure.
  "1|\"\" / \"\" +board identity +FAIL: not identified \\(2 configuration options, all empty\\): the library looks up \"\" / \"\" \\(//\\), the entry for computers it cannot identify\n|--boards,${WORK}/two-empty.json,--require,A"
  # An empty file is said to be empty.
  "1|FAIL: ${WORK}/empty-file.json is empty: not a WMI repository nor an SMBIOS table\n|--boards,${WORK}/empty-file.json"
  # A damaged table gives no answer: what it gives depends on how far a reader gets.
  "1|FAIL: ${WORK}/cut.dmi is a damaged SMBIOS table: the structure at byte 60 of the table runs past its end \\(88 bytes\\)
.*by reason: damaged 1
$|--boards,${WORK}/cut.dmi"
  # A warning counts, and fails the run only with --strict.
  "0|\n  warning: the identity entry \\(entry 0\\) has 10 bytes or fewer: the serial number is empty\n.*: boards 1, pass 1, fail 0, depends 0, warnings 1\n$|--boards,${WORK}/short.json,--require,A"
  "1|: boards 1, pass 1, fail 0, depends 0, warnings 1\n$|--boards,${WORK}/short.json,--require,A,--strict"
  # --failures-only shows the rows that do not pass, and counts them all.
  "1|^BOARD[^\n]*\n${WORK}/two-empty.json [^\n]*FAIL[^\n]*\n[^\n]*: boards 2, pass 1, fail 1, |--boards,${WORK}/two-empty.json,${SOURCE}/examples/boards/identity.json,--require,A,--failures-only"
  # Usage: an empty setting key, an unknown code page.
  "2|^$|--boards,${WORK}/short.json,--require="
  "2|^$|--boards,${WORK}/short.json,--require=A..B"
  "2|^$|--boards,${WORK}/short.json,--codepage,437")
foreach(case IN LISTS cases)
  case_fields("${case}" status pattern arguments)
  string(REPLACE ".." ",," arguments "${arguments}")
  run_tool_output(${status} check ${config} ${arguments})
  string(REPLACE ";" "." output "${last_output}")
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "check ${config} ${arguments}: exit ${status}, but\n[${last_output}]\ndoes not match\n[${pattern}]")
  endif()
endforeach()

if(NOT RUNNER)
  run_tool_output(1 check ${config} --boards ${WORK}/mixed)
  foreach(row "${WORK}/mixed/dangling +- +- +FAIL: ${WORK}/mixed/dangling is a link to nothing \\(it dangles\\)\n"
              "${WORK}/mixed/fifo +- +- +FAIL: ${WORK}/mixed/fifo is a FIFO, not a file\n")
    if(NOT last_output MATCHES "${row}")
      message(FATAL_ERROR "check --boards: no row [${row}] in\n${last_output}")
    endif()
  endforeach()
endif()

# --json, given after --boards, is the option; a row names its reason; the
# counts and reasons are members.
run_tool_output(1 check ${config} --boards ${WORK}/empty ${WORK}/two-empty.json --json)
json_expect("${last_output}" boards 0 reason empty-folder)
json_expect("${last_output}" boards 1 reason not-identified)
json_expect("${last_output}" boards 1 status fail)
json_expect("${last_output}" counts boards 2)
json_expect("${last_output}" reasons not-identified 1)
json_expect("${last_output}" passes OFF)

# The same empty identity through the library: identify says what it found
# and prints no identity; get-int gives the entry for computers it cannot
# identify, and says so.
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/two-empty.json)
empty_identity_store()
run_tool(1 "" identify)
if(NOT last_errors MATCHES "nothing to identify from: .* gives 2 configuration options, all empty\n$")
  message(FATAL_ERROR "identify on two empty options: [${last_errors}]")
endif()
run_tool_output(1 identify --json)
json_expect("${last_output}" error kind nothing-to-identify)
run_tool(0 "3\n" get-int A ${config})
if(NOT last_errors MATCHES "warning: this computer is not identified \\(nothing to identify from: .*\\): the value is that of the entry //, for computers the library cannot identify\n")
  message(FATAL_ERROR "get-int on two empty options: [${last_errors}]")
endif()
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()

# check calls an entry that only an unidentified computer reaches a finding.
run_tool_output(1 check ${config})
if(NOT last_output MATCHES "/: the system configuration \"\": only a computer that could not be identified looks it up\n"
   OR NOT last_output MATCHES "/ABCDEFG/: the serial number \"\": only a board whose identity entry has 10 bytes or fewer looks it up\n")
  message(FATAL_ERROR "check on empty names: [${last_output}]")
endif()
