# The table's helpers for the scripts that run its programs.
#
# fresh_identity_store(): no identity stored, for the program run next: the
# key removed with Wine's own reg.exe (RUNNER, the Wine runner), or on the host
# a new store file STORE, named to the program by MODELINFO_REGISTRY.
#
# case_row(CASES NAME PREFIX): the fields of row NAME of cases.txt as
# PREFIX_board, PREFIX_stored, PREFIX_operation, PREFIX_status,
# PREFIX_result and PREFIX_printed (with "\n" made a line end); and
# case_row_names(CASES VARIABLE), every row's name.
function(case_row_names cases variable)
  file(STRINGS ${cases} lines REGEX "^[^#]")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^|]*" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names ${name})
  endforeach()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()

function(case_row cases name prefix)
  file(STRINGS ${cases} lines REGEX "^${name} *\\|")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${cases}: ${count} rows named ${name}")
  endif()
  # Backslashes (ROOT\CIMV2) and semicolons stay as they are: the fields are
  # cut out one by one rather than made a list.
  set(rest "${lines}")
  foreach(field name board stored operation status result printed)
    string(FIND "${rest}" "|" bar)
    if(bar EQUAL -1)
      set(value "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${bar} value)
      math(EXPR bar "${bar} + 1")
      string(SUBSTRING "${rest}" ${bar} -1 rest)
    endif()
    string(STRIP "${value}" value)
    set(${prefix}_${field} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

function(fresh_identity_store)
  if(RUNNER)
    execute_process(COMMAND ${RUNNER} reg delete "HKLM\\SOFTWARE\\ORVA" /f OUTPUT_QUIET ERROR_QUIET)
  else()
    file(REMOVE ${STORE} ${STORE}-wal ${STORE}-shm)
    set(ENV{MODELINFO_REGISTRY} ${STORE})
  endif()
endfunction()
