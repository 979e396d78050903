# Colour for findings on a terminal only, on the host (a pseudo-terminal from
# script(1)): check colours its findings and verdict there, and not under
# NO_COLOR, with TERM=dumb, with --json, or when its output is a pipe. TOOL is
# the built program, SOURCE the project's folder.
find_program(SCRIPT script REQUIRED)
set(file ${SOURCE}/tests/tool/data/findings.json)
string(ASCII 27 escape)

# SETTING (or -)|ARGUMENTS|TERMINAL|COLOURED
foreach(case
    "-|check ${file}|terminal|yes"
    "NO_COLOR=1|check ${file}|terminal|no"
    "TERM=dumb|check ${file}|terminal|no"
    "-|check ${file} --json|terminal|no"
    "-|check ${file}|pipe|no"
    "-|check ${SOURCE}/examples/config.json --boards ${SOURCE}/examples/boards|terminal|yes"
    "NO_COLOR=1|check ${SOURCE}/examples/config.json --boards ${SOURCE}/examples/boards|terminal|no")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 setting)
  list(GET case 1 arguments)
  list(GET case 2 where)
  list(GET case 3 coloured)
  set(environment env -u NO_COLOR TERM=xterm)
  if(NOT setting STREQUAL "-")
    list(APPEND environment ${setting})
  endif()
  if(where STREQUAL "terminal")
    execute_process(COMMAND ${environment} ${SCRIPT} -qec "${TOOL} ${arguments}" /dev/null OUTPUT_VARIABLE output)
  else()
    separate_arguments(words UNIX_COMMAND "${arguments}")
    execute_process(COMMAND ${environment} ${TOOL} ${words} OUTPUT_VARIABLE output)
  endif()
  string(FIND "${output}" "${escape}[" at)
  if(coloured STREQUAL "yes" AND at EQUAL -1)
    message(FATAL_ERROR "[${setting}] ${arguments} on a ${where}: no colour:\n${output}")
  elseif(coloured STREQUAL "no" AND NOT at EQUAL -1)
    message(FATAL_ERROR "[${setting}] ${arguments} on a ${where}: coloured:\n${output}")
  endif()
endforeach()
