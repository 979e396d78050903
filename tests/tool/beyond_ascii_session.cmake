# Board text beyond ASCII, on either build: every command shows a stored
# value as the bytes a lookup uses (identify, identity and explain agree,
# byte for byte), and explain and capture warn of such a board, whose
# identity depends on how the platform decodes SMBIOS text. On the host, a
# saved table whose identity entry starts with the byte 0xC4: the host
# decodes it as UTF-8 (U+FFFD), which moves the ten-byte cut, where a Windows
# with a single-byte code page gives the byte back. SOURCE is the project's
# folder, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})

# line_after(TEXT PREFIX OUT): the rest of the line of TEXT that starts with PREFIX, in hexadecimal.
function(line_after text prefix out)
  string(FIND "${text}" "${prefix}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no line [${prefix}] in [${text}]")
  endif()
  string(LENGTH "${prefix}" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  string(SUBSTRING "${rest}" 0 ${end} rest)
  string(HEX "${rest}" hex)
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

file(WRITE ${WORK}/accented.json [=[{"ROOT\\CIMV2": {"Win32_BaseBoard": [{"ConfigOptions": ["SKU1", "ÄBCDEFGHIJK"]}]}}]=])
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/accented.json)
empty_identity_store()
run_tool_output(0 explain --dry-run)
if(NOT last_output MATCHES "\nwarning: configuration option entry 1 holds bytes beyond ASCII \\(")
  message(FATAL_ERROR "explain does not warn of the board text beyond ASCII:\n${last_output}")
endif()
run_tool_output(0 explain --dry-run --json)
json_type_expect("${last_output}" warnings 0 STRING)
run_tool_output(0 capture)
if(NOT last_errors MATCHES "modelinfo capture: warning: configuration option entry 1 holds bytes beyond ASCII")
  message(FATAL_ERROR "capture does not warn of the board text beyond ASCII: [${last_errors}]")
endif()
run_tool_output(0 identify)
line_after("${last_output}" "system configuration: " identified)
run_tool_output(0 identity)
line_after("${last_output}" "SystemConfiguration: " stored)
run_tool_output(0 explain --dry-run)
line_after("${last_output}" "\nsystem configuration: " explained)
line_after("${last_output}" "  SystemConfiguration  \"" explained_stored)
string(SUBSTRING "${explained_stored}" 0 20 explained_stored)  # the quoted text's bytes, without the quote
if(NOT stored STREQUAL identified OR NOT explained STREQUAL identified)
  message(FATAL_ERROR "the stored name shows otherwise than identify gives it: identify ${identified}, identity ${stored}, explain ${explained}")
endif()
string(SUBSTRING "${identified}" 0 20 identified_bytes)
if(NOT explained_stored STREQUAL identified_bytes)
  message(FATAL_ERROR "explain shows the stored name as ${explained_stored}, identify gave ${identified}")
endif()
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()
if(RUNNER)
  return()  # MODELINFO_SMBIOS is the host layer's
endif()

# The host's difference: 0xC4 is no UTF-8, so it becomes U+FFFD (3 bytes) and
# the name is cut two bytes earlier than under a single-byte code page.
set(ENV{MODELINFO_SMBIOS} ${SOURCE}/tests/tool/data/boards/beyond-ascii.dmi)
run_tool_output(0 identify --json)
string(JSON name GET "${last_output}" systemConfiguration)
string(HEX "${name}" name)
if(NOT name STREQUAL "efbfbd42434445464748")  # U+FFFD, then BCDEFGH
  message(FATAL_ERROR "identify on the saved table: the name is ${name}")
endif()
json_expect("${last_output}" serialNumber I)
run_tool_output(0 explain --dry-run --json)
json_expect("${last_output}" warnings 0 "configuration option entry 1 holds bytes beyond ASCII (ef bf bd 42 43 44 45 46 47 48 49 4a 4b): the identity depends on how the platform decodes SMBIOS text (a Windows with a single-byte ANSI code page such as 1252 gives each byte as it is, while the host build decodes UTF-8 and a byte that is not UTF-8 becomes U+FFFD, 3 bytes), so builds may identify this board differently")
unset(ENV{MODELINFO_SMBIOS})
empty_identity_store()
