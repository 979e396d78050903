# One case of the tool's table (tool/cases.json) as a user runs it, on either
# build: RUNNER is the Wine runner on the Windows build (empty on the host),
# TOOL the built program, SOURCE the project's folder (where the tool runs,
# so relative paths name the project's files), WORK the case's scratch
# folder, STORE the host's identity store file, CASES the table and CASE the
# name of the case to run.
#
# A case is an object of the table's "cases" array:
#   name              the test's name (tool.NAME), saying the behaviour;
#   environment       {VARIABLE: VALUE} set for every run of the case;
#   host_environment  the same, on the host build only (under Wine the
#                     system's own answers, WMI's for example, stand);
#   setup             the runs before the case's own, on an empty identity
#                     store: each a list of words (exit 0, nothing on standard
#                     output) or an object checked as a case is;
#   arguments         the words of the case's own run;
#   exit              its exit code (0 when not given);
#   output_file       a fixture of tool/expected/ that standard output is,
#   output            or the text it is (empty when neither is given),
#   output_matches    or a regular expression it matches,
#   json              or a list of [MEMBER..., VALUE]: standard output is one
#                     line, a JSON object whose member at that path is VALUE;
#   errors            the text standard error is, or
#   errors_matches    a regular expression it matches (not checked otherwise).
# {source} and {work} in words and values stand for SOURCE and WORK. The case
# ends as it started, on an empty identity store.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

# The text of a case's member MEMBER (empty when it has none) in VARIABLE,
# with {source} and {work} replaced.
function(case_text variable json member)
  string(JSON value ERROR_VARIABLE missing GET "${json}" ${member})
  if(missing)
    set(value "")
  endif()
  string(REPLACE "{source}" "${SOURCE}" value "${value}")
  string(REPLACE "{work}" "${WORK}" value "${value}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

# The words of the JSON array at MEMBER... of JSON, as a list in VARIABLE.
function(case_words variable json)
  string(JSON count LENGTH "${json}" ${ARGN})
  set(words)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON word GET "${json}" ${ARGN} ${index})
      string(REPLACE "{source}" "${SOURCE}" word "${word}")
      string(REPLACE "{work}" "${WORK}" word "${word}")
      list(APPEND words "${word}")
    endforeach()
  endif()
  set(${variable} "${words}" PARENT_SCOPE)
endfunction()

# Sets the environment of the object at MEMBER of JSON.
function(case_environment json member)
  string(JSON variables ERROR_VARIABLE missing GET "${json}" ${member})
  if(missing)
    return()
  endif()
  string(JSON count LENGTH "${variables}")
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON variable MEMBER "${variables}" ${index})
    case_text(value "${variables}" ${variable})
    set(ENV{${variable}} "${value}")
  endforeach()
endfunction()

# Runs the run RUN (a case, or an object of its setup) and checks all it says.
function(check_run run)
  string(JSON status ERROR_VARIABLE no_status GET "${run}" exit)
  if(no_status)
    set(status 0)
  endif()
  case_words(arguments "${run}" arguments)
  run_tool_output(${status} ${arguments})
  string(JSON fixture ERROR_VARIABLE no_fixture GET "${run}" output_file)
  string(JSON pattern ERROR_VARIABLE no_pattern GET "${run}" output_matches)
  string(JSON members ERROR_VARIABLE no_json GET "${run}" json)
  if(NOT no_fixture)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/expected/${fixture} expected)
  else()
    case_text(expected "${run}" output)
  endif()
  if(NOT no_pattern)
    if(NOT last_output MATCHES "${pattern}")
      message(FATAL_ERROR "modelinfo ${arguments}\n  output: [${last_output}]\n  does not match: [${pattern}]\n"
        "  errors: ${last_errors}")
    endif()
  elseif(NOT no_json)
    string(REGEX MATCHALL "\n" ends "${last_output}")
    list(LENGTH ends lines)
    if(NOT lines EQUAL 1)
      message(FATAL_ERROR "modelinfo ${arguments}: ${lines} lines on standard output, expected one object:\n"
        "${last_output}")
    endif()
    string(JSON count LENGTH "${members}")
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      case_words(path "${members}" ${index})
      json_expect("${last_output}" ${path})
    endforeach()
  elseif(NOT last_output STREQUAL "${expected}")
    message(FATAL_ERROR "modelinfo ${arguments}\n  output: [${last_output}]\n  expected: [${expected}]\n"
      "  errors: ${last_errors}")
  endif()
  string(JSON errors ERROR_VARIABLE no_errors GET "${run}" errors)
  string(JSON errors_pattern ERROR_VARIABLE no_errors_pattern GET "${run}" errors_matches)
  if(NOT no_errors AND NOT last_errors STREQUAL "${errors}")
    message(FATAL_ERROR "modelinfo ${arguments}\n  errors: [${last_errors}]\n  expected: [${errors}]")
  endif()
  if(NOT no_errors_pattern AND NOT last_errors MATCHES "${errors_pattern}")
    message(FATAL_ERROR "modelinfo ${arguments}\n  errors: [${last_errors}]\n  do not match: [${errors_pattern}]")
  endif()
endfunction()

file(READ ${CASES} table)
string(JSON count LENGTH "${table}" cases)
math(EXPR last "${count} - 1")
set(case)
foreach(index RANGE ${last})
  string(JSON name GET "${table}" cases ${index} name)
  if(name STREQUAL "${CASE}")
    string(JSON case GET "${table}" cases ${index})
  endif()
endforeach()
if(NOT case)
  message(FATAL_ERROR "${CASES} has no case ${CASE}")
endif()

set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})
case_environment("${case}" environment)
if(NOT RUNNER)
  case_environment("${case}" host_environment)
endif()
empty_identity_store()
string(JSON steps ERROR_VARIABLE no_setup GET "${case}" setup)
if(NOT no_setup)
  string(JSON count LENGTH "${steps}")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON step GET "${steps}" ${index})
      string(JSON kind TYPE "${steps}" ${index})
      if(kind STREQUAL "ARRAY")
        check_run("{\"arguments\": ${step}}")
      else()
        check_run("${step}")
      endif()
    endforeach()
  endif()
endif()
check_run("${case}")
empty_identity_store()
