# Under --json every failure of every command is one {"error": {...}} object
# on standard output, with the command's exit code: usage errors, nothing to
# identify from, a missing key, a query that gives nothing. SOURCE is the
# project's folder, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/two-empty.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": ["", ""]}]}}]=])
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/two-empty.json)
empty_identity_store()

# EXIT|KIND|ARGS (',' between)
set(cases
  "1|nothing-to-identify|identify,--json"
  "1|key-not-found|reg,list,SOFTWARE\\ORVA\\NoSuchKey,--json"
  "1|no-entries|wmi,ROOT\\CIMV2,Win32_NoSuchClass,Model,--json"
  "2|usage|identify,--json,--bogus"
  "2|usage|check,examples/config.json,--boards,examples/boards,--codepage,437,--json"
  "2|usage|check,examples/config.json,--json,--boards,examples/boards,--require=")
foreach(case IN LISTS cases)
  case_fields("${case}" status kind arguments)
  run_tool_output(${status} ${arguments})
  string(REGEX MATCHALL "\n" ends "${last_output}")
  list(LENGTH ends lines)
  if(NOT lines EQUAL 1)
    message(FATAL_ERROR "modelinfo ${arguments}: ${lines} lines on standard output, expected one object:\n${last_output}")
  endif()
  json_expect("${last_output}" error kind ${kind})
endforeach()
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()
