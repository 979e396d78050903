# The fleet check against the library itself, on either build: a table of
# boards (each kind that once made the two disagree, and the example boards)
# is identified by the library (a fresh store, the board as
# MODELINFO_WMI_REPOSITORY, then identify and get-int) and by one fleet check
# of them all in this build's own ANSI code page (65001 on the host, 1252 in
# the Wine prefix). Every board must get the same identity, byte for byte,
# and the same setting, or no setting from both; a board the fleet check
# cannot decide must say so rather than answer. SOURCE is the project's
# folder, WORK a scratch folder.
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})
if(RUNNER)
  set(code_page 1252)
else()
  set(code_page 65001)
endif()

# NAME|CONFIGOPTIONS (a JSON array, or - for none)|MODEL (- for none)
set(boards
  "plain|[\"SKU0\", \"ORV2045PROK\"]|-"
  "entry-0-when-entry-1-is-short|[\"ABCDEFGHIJKL\", \"Z\"]|-"
  "short-entry|[\"ABCDEFG\"]|-"
  "ten-bytes|[\"X\", \"ABCDEFGHIJ\"]|-"
  "null-element|[null, \"NULLFIRSTXY\"]|-"
  "placeholder-wins|[\"X\", \"ABCDEFGHIJK\", \"c\", \"d\", \"e\", \"in ConfigOptions\"]|Placeholder Model Name Long"
  "placeholder-without-model|[\"Type12 Equipment Manufacturer\"]|-"
  "placeholder-empty-model|[\"ConfigOptions\"]|"
  "accented|[\"SKU0\", \"ÉBCDEFGHIJK\"]|-"
  "euro|[\"SKU0\", \"€BCDEFGHIJK\"]|-"
  "beyond-1252|[\"SKU0\", \"ĀBCDEFGHIJK\"]|-"
  "supplementary|[\"SKU0\", \"😀BCDEFGHIJK\"]|-"
  "accented-model|[\"ConfigOptions\"]|Modèle Ünique 2000 XL"
  "accented-unused-entry|[\"Äpfel\", \"ORV2045PROK\"]|-"
  "embedded-nul|[\"SKU0\", \"N00000\\u0000HIDDENTEXT\"]|-"
  "two-empty-options|[\"\", \"\"]|-"
  "no-options|-|-")
set(files)
foreach(row IN LISTS boards)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 options)
  list(LENGTH row fields)
  set(model "-")
  if(fields GREATER 2)
    list(GET row 2 model)
  endif()
  set(board "{\"Manufacturer\": \"ORVA\"")
  if(NOT options STREQUAL "-")
    string(APPEND board ", \"ConfigOptions\": ${options}")
  endif()
  set(system "")
  if(NOT model STREQUAL "-")
    set(system ", \"Win32_ComputerSystem\": [{\"Model\": \"${model}\"}]")
  endif()
  file(WRITE ${WORK}/${name}.json "{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [${board}}]${system}}}\n")
  list(APPEND files ${WORK}/${name}.json)
endforeach()
# Whole files, as a technician's hand or another tool writes them: each kind
# the WMI repository reader refuses (the library then has nothing to identify
# from) or reads otherwise than a second reader would. The fleet check reads
# them with the library's own reader, so it refuses the same files, saying
# the library's reason, and reads the rest alike.
set(raw_boards
  "floating-property|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"], \"Version\": 1.02}]}}"
  "integer-beyond-32-bits|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"], \"Count\": 4294967296}]}}"
  "negative-beyond-32-bits|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"], \"Count\": -2147483649}]}}"
  "note-member-in-namespace|{\"ROOT\\\\CIMV2\": {\"_about\": \"a note\", \"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}]}}"
  "note-member-at-top|{\"_about\": \"a note\", \"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}]}}"
  "key-twice-in-other-case|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"], \"configoptions\": [\"SKU0\", \"ABCDEFGHIJK\"]}]}}"
  "class-twice-in-other-case|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}], \"WIN32_BASEBOARD\": []}}"
  "extra-class-no-list|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}], \"Win32_Extra\": {}}}"
  "extra-class|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}], \"Win32_Extra\": [{\"Size\": 3, \"On\": true}]}}"
  "extra-namespace-refused|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}]}, \"ROOT\\\\WMI\": []}"
  "options-not-an-array|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": \"ORV2045PROK\"}]}}"
  "model-not-a-string|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"ConfigOptions\"]}], \"Win32_ComputerSystem\": [{\"Model\": 7}]}}"
  "options-in-second-instance|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"Product\": \"B1\"}, {\"ConfigOptions\": [\"SKU0\", \"ORV2045PROK\"]}]}}"
  "options-with-lower-bound|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": {\"lbound\": 5, \"values\": [\"SKU0\", \"ABCDEFGHIJK\"]}}]}}"
  "lower-bound-beyond-32-bits|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": {\"lbound\": 2147483647, \"values\": [\"SKU0\", \"ABCDEFGHIJK\"]}}]}}"
  "element-not-a-string|{\"ROOT\\\\CIMV2\": {\"Win32_BaseBoard\": [{\"ConfigOptions\": [\"SKU0\", 12]}]}}")
set(refused_boards floating-property integer-beyond-32-bits negative-beyond-32-bits note-member-in-namespace
  key-twice-in-other-case class-twice-in-other-case extra-class-no-list extra-namespace-refused
  lower-bound-beyond-32-bits element-not-a-string)
foreach(row IN LISTS raw_boards)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${row}" ${bar} -1 text)
  file(WRITE ${WORK}/${name}.json "${text}\n")
  list(APPEND files ${WORK}/${name}.json)
endforeach()
foreach(example identity no-options placeholder)
  list(APPEND files ${SOURCE}/examples/boards/${example}.json)
endforeach()

# A configuration with an entry for every identity either code page gives
# that JSON can name, the empty ones included; setting A tells them apart.
file(WRITE ${WORK}/config.json [=[{
  "ORV2045PRO": {"K": {"A": 1}},
  "ABCDEFGHIJ": {"K": {"A": 2}, "": {"A": 3}},
  "ABCDEFG": {"": {"A": 4}},
  "NULLFIRSTX": {"Y": {"A": 5}},
  "Placeholder Model N": {"0": {"A": 6}},
  "ÉBCDEFGHI": {"J": {"A": 7}},
  "€BCDEFGH": {"I": {"A": 8}},
  "ĀBCDEFGHI": {"J": {"A": 9}},
  "😀BCDEFG": {"H": {"A": 10}},
  "Modèle Ünique 200": {"0": {"A": 11}},
  "N00000": {"": {"A": 12}},
  "": {"": {"A": 13}, "0": {"A": 14}},
  "ORVA Slim 15 Notebo": {"0": {"A": 15}}
}]=])

run_tool_output(1 check ${WORK}/config.json --boards ${files} --require A --codepage ${code_page} --json)
set(fleet "${last_output}")
set(at 0)
set(decided 0)
set(refused 0)
foreach(file IN LISTS files)
  set(row ${at})
  math(EXPR at "${at} + 1")
  string(JSON board GET "${fleet}" boards ${row} board)
  if(NOT board STREQUAL file)
    message(FATAL_ERROR "fleet row ${row} is ${board}, expected ${file}")
  endif()
  string(JSON status GET "${fleet}" boards ${row} status)
  if(status STREQUAL "depends")
    # Only a character without a form in the code page leaves it unknown.
    json_expect("${fleet}" boards ${row} reason cannot-know)
    if(NOT file MATCHES "/(beyond-1252|supplementary)\\.json$" OR code_page EQUAL 65001)
      message(FATAL_ERROR "the fleet check cannot decide ${file} in code page ${code_page}:\n${fleet}")
    endif()
    continue()
  endif()
  get_filename_component(name ${file} NAME_WE)
  if(name IN_LIST refused_boards)
    # The library's reader refuses the file: it has nothing to identify
    # from, and the fleet check fails the board with the reader's reason.
    json_expect("${fleet}" boards ${row} status fail)
    json_expect("${fleet}" boards ${row} reason not-a-board)
    string(JSON message GET "${fleet}" boards ${row} message)
    string(FIND "${message}" "the library refuses it: " at_reason)
    if(at_reason LESS 0)
      message(FATAL_ERROR "${file}: the fleet check does not give the library's reason: ${message}")
    endif()
    math(EXPR at_reason "${at_reason} + 24")
    string(SUBSTRING "${message}" ${at_reason} -1 reason)
    set(ENV{MODELINFO_WMI_REPOSITORY} ${file})
    empty_identity_store()
    execute_process(COMMAND ${RUNNER} ${TOOL} identify RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    empty_identity_store()
    if(status EQUAL 0 OR NOT output STREQUAL "")
      message(FATAL_ERROR "${file}: the library identifies [${output}] from a file the fleet check refuses")
    endif()
    string(FIND "${errors}" "${reason}" library_reason)
    if(library_reason LESS 0)
      message(FATAL_ERROR "${file}: the library's reader says [${errors}], the fleet check [${reason}]")
    endif()
    math(EXPR refused "${refused} + 1")
    continue()
  endif()
  math(EXPR decided "${decided} + 1")
  string(JSON fleet_name GET "${fleet}" boards ${row} systemConfigurationHex)
  string(JSON fleet_serial GET "${fleet}" boards ${row} serialNumberHex)
  string(JSON fleet_value ERROR_VARIABLE no_value GET "${fleet}" boards ${row} settings A)
  if(no_value)
    set(fleet_value "none")
  endif()

  # The library itself on that board.
  set(ENV{MODELINFO_WMI_REPOSITORY} ${file})
  empty_identity_store()
  execute_process(COMMAND ${RUNNER} ${TOOL} identify RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_QUIET)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(library_name "")
  set(library_serial "")
  if(status EQUAL 0)
    string(REGEX REPLACE "^system configuration: ([^\n]*)\nserial number: ([^\n]*)\n$" "\\1" name "${output}")
    string(REGEX REPLACE "^system configuration: ([^\n]*)\nserial number: ([^\n]*)\n$" "\\2" serial "${output}")
    string(HEX "${name}" library_name)
    string(HEX "${serial}" library_serial)
  elseif(NOT output STREQUAL "")
    message(FATAL_ERROR "identify on ${file} failed with output [${output}]")
  endif()
  empty_identity_store()
  execute_process(COMMAND ${RUNNER} ${TOOL} get-int A ${WORK}/config.json
    RESULT_VARIABLE status OUTPUT_VARIABLE library_value ERROR_VARIABLE errors)
  string(STRIP "${library_value}" library_value)
  if(status EQUAL 3)
    set(library_value "none")
  elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "get-int on ${file}: exit ${status}: ${errors}")
  endif()
  empty_identity_store()

  # An empty name is no identity: identify says so and prints nothing, and
  # the setting tells which empty identity the library looked up.
  if(library_name STREQUAL "" AND NOT fleet_name STREQUAL "")
    message(FATAL_ERROR "${file}: the library identifies nothing, the fleet check ${fleet_name} / ${fleet_serial}")
  endif()
  if(NOT library_name STREQUAL "" AND (NOT library_name STREQUAL fleet_name OR NOT library_serial STREQUAL fleet_serial))
    message(FATAL_ERROR "${file}: the library gives ${library_name} / ${library_serial}, "
      "the fleet check ${fleet_name} / ${fleet_serial} (hexadecimal)")
  endif()
  if(NOT library_value STREQUAL fleet_value)
    message(FATAL_ERROR "${file}: get-int gives ${library_value}, the fleet check ${fleet_value}")
  endif()
endforeach()
unset(ENV{MODELINFO_WMI_REPOSITORY})
list(LENGTH files count)
list(LENGTH refused_boards refused_count)
math(EXPR least "${count} - 2 - ${refused_count}")
if(decided LESS least OR NOT refused EQUAL refused_count)
  message(FATAL_ERROR "only ${decided} of ${count} boards compared, ${refused} of ${refused_count} refused alike")
endif()

# Without --codepage, every board whose text goes beyond ASCII depends on it,
# and the run fails for them even where every other board passes.
run_tool_output(1 check ${WORK}/config.json --boards ${WORK}/accented.json ${WORK}/plain.json --require A --json)
json_expect("${last_output}" boards 0 status depends)
json_expect("${last_output}" boards 1 status pass)
json_expect("${last_output}" counts depends 1)
json_expect("${last_output}" counts fail 0)
json_expect("${last_output}" passes OFF)
# The text beyond ASCII of an entry the identification never decodes still
# counts: each entry is scanned for markers, in bytes of the code page.
run_tool_output(1 check ${WORK}/config.json --boards ${WORK}/accented-unused-entry.json --json)
json_expect("${last_output}" boards 0 status depends)
# A code page the host layer does not know is refused by name.
run_tool_output(2 check ${WORK}/config.json --boards ${WORK}/plain.json --codepage 932)
if(NOT last_errors MATCHES "--codepage 932: code page 932 is not one the host layer knows: a board is decided in 1252 and 65001")
  message(FATAL_ERROR "check --codepage 932: [${last_errors}]")
endif()
