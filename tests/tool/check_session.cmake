# `modelinfo check` as the writer of a configuration runs it, on either build:
# the shipped example is clean but for what it marks as deliberate, a file
# with one of each finding gets each reported where it is, and the example
# boards' identities are looked up. SOURCE is the project's folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})

set(deliberate
  "examples/config.json:17:7: /ORV2045PRO/K/AudioGainDb: -2.5 has a fraction: get-int truncates it to -2 [deliberate: shows that a floating value is truncated toward zero: get-int gives -2]\n"
  "examples/config.json:24:7: /ORV2045PRO/K/ChassisIntrusionMask: 4294967295 is outside 32 bits: get-int gives its low 32 bits, -1 [deliberate: an all-ones mask written as 4294967295: get-int gives its low 32 bits, -1]\n")
string(CONCAT deliberate ${deliberate})
run_tool(0 "${deliberate}examples/config.json: clean\n" check examples/config.json)

# Each example board, as a computer with nothing stored.
foreach(case
    "identity|0|examples/config.json: the identity \"ORV2045PRO\" / \"K\" (board identity) has an entry\n"
    "placeholder|0|examples/config.json: the identity \"ORVA Slim 15 Notebo\" / \"0\" (computer model) has an entry\n"
    "no-options|1|examples/config.json: examples/boards/no-options.json: not identified (no board configuration options): the library looks up \"\" / \"\" (//) and finds no entry: the document has no member \"\"\n")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 board)
  list(GET case 1 status)
  list(GET case 2 line)
  if(status EQUAL 0)
    set(verdict "clean")
  else()
    set(verdict "findings to mend")
  endif()
  run_tool(${status} "${deliberate}${line}examples/config.json: ${verdict}\n"
    check examples/config.json --board examples/boards/${board}.json)
endforeach()

# A board whose identity the configuration lacks.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/other.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": ["X", "ORV2045PROZ"]}]}}]=])
run_tool(1 "${deliberate}examples/config.json: /ORV2045PRO/Z: no entry for the identity of ${WORK}/other.json (system configuration \"ORV2045PRO\", serial number \"Z\"): /ORV2045PRO has no member \"Z\"\nexamples/config.json: findings to mend\n"
  check examples/config.json --board ${WORK}/other.json)

set(f tests/tool/data/findings.json)
string(CONCAT expected
  "${f}:5:5: /_deliberate/~1NOWHERE: marks /NOWHERE as deliberate, but nothing is found there\n"
  "${f}:12:7: /GOOD-CFG/1/Huge: 4294967296 is outside 32 bits: get-int gives its low 32 bits, 0 [deliberate: kept to show a wrap]\n"
  "${f}:13:7: /GOOD-CFG/1/Low: -2147483649 is outside 32 bits: get-int gives its low 32 bits, 2147483647\n"
  "${f}:14:7: /GOOD-CFG/1/Half: -2.5 has a fraction: get-int truncates it to -2\n"
  "${f}:15:7: /GOOD-CFG/1/Text: is a string: get-int raises type_error 302\n"
  "${f}:16:7: /GOOD-CFG/1/Nothing: is null: get-int raises type_error 302\n"
  "${f}:17:7: /GOOD-CFG/1/List: is an array: get-int raises type_error 302\n"
  "${f}:18:7: /GOOD-CFG/1/Object: is an object: get-int raises type_error 302\n"
  "${f}:19:7: /GOOD-CFG/1/Fine: is named twice in its object: the first occurrence holds\n"
  "${f}:22:3: /A NAME LONGER THAN TWENTY: a system configuration name of 25 bytes: no identity is longer than 20\n"
  "${f}:23:13: /SHORT/123: a serial number of 3 bytes: no identity has more than 2\n"
  "${f}:23:30: /SHORT/2: is a number, not an object of settings\n"
  "${f}:24:3: /LIST-CFG: is an array, not an object of serial numbers\n"
  "${f}:25:3: /GOOD-CFG: is named twice in its object: the first occurrence holds\n"
  "${f}: findings to mend\n")
run_tool(1 "${expected}" check ${f})

# --json: one JSON value, the same findings with their place and value.
run_tool_output(1 check ${f} --json --board examples/boards/identity.json)
json_expect("${last_output}" clean OFF)
json_expect("${last_output}" file "${f}")
json_expect("${last_output}" findings 0 kind stale-mark)
json_expect("${last_output}" findings 1 pointer /GOOD-CFG/1/Huge)
json_expect("${last_output}" findings 1 line 12)
json_expect("${last_output}" findings 1 column 7)
json_expect("${last_output}" findings 1 value 0)
json_expect("${last_output}" findings 1 deliberate "kept to show a wrap")
json_expect("${last_output}" findings 2 value 2147483647)
json_expect("${last_output}" findings 3 kind number-truncates)
json_expect("${last_output}" findings 4 kind setting-raises)
json_expect("${last_output}" findings 8 kind repeated-member)
json_expect("${last_output}" findings 14 kind no-entry)
json_expect("${last_output}" identity systemConfiguration ORV2045PRO)
json_expect("${last_output}" identity hasEntry OFF)
string(JSON count LENGTH "${last_output}" findings)
if(NOT count EQUAL 15)
  message(FATAL_ERROR "check --json: ${count} findings, expected the 14 of the text output and no-entry")
endif()

# A file that does not parse: the parser's place and text.
run_tool(1 "tests/tool/data/malformed.json:3:18: json parse_error 101: [json.exception.parse_error.101] parse error at line 3, column 18: syntax error while parsing object key - unexpected '}'; expected string literal\ntests/tool/data/malformed.json: findings to mend\n"
  check tests/tool/data/malformed.json)
run_tool(1 "" check tests/tool/data/no-such-file.json)
run_tool(2 "" check)

# A document 60,000 objects deep, which the library reads: checked in
# proportion to its size, its one finding where the setting level starts.
string(REPEAT "{\"a\":" 60000 open)
string(REPEAT "}" 60000 close)
file(WRITE ${WORK}/deep.json "${open}1${close}")
run_tool(1 "${WORK}/deep.json:1:12: /a/a/a: is an object: get-int raises type_error 302\n${WORK}/deep.json: findings to mend\n"
  check ${WORK}/deep.json)
