# Reads the export table of the built library and compares it, name by name,
# with the expected list: no name missing, none decorated, nothing extra. On
# the host each name carries the version node VERSION_NODE_<major>
# (MODELINFO by default).
if(NOT VERSION_NODE)
  set(VERSION_NODE MODELINFO)
endif()
if(WINDOWS)
  execute_process(COMMAND x86_64-w64-mingw32-objdump -p ${LIBRARY}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  # The name pointer table: lines like "	[   0] +base[   1] 0000 ReadJson"
  # The name table runs from its heading to the first empty line.
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+\n" rows "${table}")
  set(actual "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".*\\] +([^ \n]+)\n" "\\1" name "${row}")
    list(APPEND actual "${name}")
  endforeach()
else()
  execute_process(COMMAND nm -D --defined-only --format=posix ${LIBRARY}
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" rows "${dump}")
  set(actual "")
  foreach(row IN LISTS rows)
    if(row MATCHES "^([^ ]+) ([A-Za-z]) ")
      set(name "${CMAKE_MATCH_1}")
      # Version nodes the linker adds are not symbols of ours; each export is
      # versioned by the library's version script (name@@NODE_<major>).
      if(NOT CMAKE_MATCH_2 STREQUAL "A")
        if(NOT name MATCHES "^([^@]+)@@${VERSION_NODE}_[0-9]+$")
          message(FATAL_ERROR "${name} in ${LIBRARY} has no version ${VERSION_NODE}_<major>")
        endif()
        list(APPEND actual "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
endif()
list(SORT actual)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "export table of ${LIBRARY}\n  expected: ${expected}\n  actual:   ${actual}")
endif()
message(STATUS "exports: ${actual}")
