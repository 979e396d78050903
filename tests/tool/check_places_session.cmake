# `modelinfo check` on files whose bytes the library reads otherwise than an
# editor shows them, on either build: each finding at the line and column an
# editor shows (columns in characters, a byte order mark not counted, CR LF
# one line end), text after a 0x1A byte reported, a number too large for a
# double placed like a syntax error, and under --json a file that cannot be
# read given as one object with an error member. SOURCE is the project's folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
set(d tests/tool/data)

# FIXTURE|STATUS|FINDING (how its line starts, or clean)
foreach(case
    "bom-and-repeat|1|1:32: /CAFÉ-CFG/1/Gain: is named twice in its object: the first occurrence holds"
    "text-after-eof|1|1:23: text after 0x1A at 1:23 is ignored: the library reads the file in text mode, which ends there"
    "eof-at-end|0|clean"
    "number-overflow|1|2:20: json out_of_range 406: [json.exception.out_of_range.406] number overflow parsing '1e400'"
    "trailing-comma|1|3:1: json parse_error 101: [json.exception.parse_error.101] parse error at line 3, column 1: syntax error while parsing object key - unexpected '}'")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 fixture)
  list(GET case 1 status)
  list(GET case 2 found)
  set(file ${d}/${fixture}.json)
  if(found STREQUAL "clean")
    run_tool(0 "${file}: clean\n" check ${file})
  else()
    run_tool_output(${status} check ${file})
    string(FIND "${last_output}" "${file}:${found}" at)
    string(FIND "${last_output}" "\n${file}: findings to mend\n" verdict_at)
    if(NOT at EQUAL 0 OR verdict_at EQUAL -1)
      message(FATAL_ERROR "check ${file}:\n${last_output}\nexpected: ${file}:${found}")
    endif()
  endif()
endforeach()

# The same places under --json.
run_tool_output(1 check ${d}/number-overflow.json --json)
json_expect("${last_output}" findings 0 kind parse-error)
json_expect("${last_output}" findings 0 line 2)
json_expect("${last_output}" findings 0 column 20)
run_tool_output(1 check ${d}/text-after-eof.json --json)
json_expect("${last_output}" findings 0 kind ignored-text)
json_expect("${last_output}" findings 0 column 23)

# What cannot be read as a file: standard error names it and why, and --json
# gives the same as one object, with the same exit code.
# ARGUMENTS|KIND|MESSAGE
foreach(case
    "${d}/no-such-file.json|cannot-open|${d}/no-such-file.json cannot be opened: it does not exist"
    "${d}|cannot-open|${d} cannot be opened: it is a folder"
    "examples/config.json --board examples/config.json|not-a-board|examples/config.json is not a WMI repository: it has no ROOT\\\\CIMV2 namespace")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 kind)
  list(GET case 2 message)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  run_tool(1 "" check ${arguments})
  string(REPLACE "\\\\" "\\" shown "${message}")
  if(NOT last_errors STREQUAL "modelinfo: ${shown}\n")
    message(FATAL_ERROR "check ${arguments}: standard error [${last_errors}], expected [modelinfo: ${shown}]")
  endif()
  run_tool_output(1 check ${arguments} --json)
  json_expect("${last_output}" error kind "${kind}")
  json_expect("${last_output}" error message "${shown}")
  json_type_expect("${last_output}" error id NULL)
  json_type_expect("${last_output}" error byte NULL)
  list(GET arguments 0 file)
  json_expect("${last_output}" error file "${file}")
endforeach()

# check --help says how it counts.
run_tool_output(0 check --help)
if(NOT last_output MATCHES "columns in characters")
  message(FATAL_ERROR "check --help does not say how columns count:\n${last_output}")
endif()
