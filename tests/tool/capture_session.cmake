# `modelinfo capture` and its replay. Each example board captured and
# replayed decides as the board itself (both builds: the test WMI provider
# reads repositories under Wine). On the host: a saved DMI table
# (MODELINFO_SMBIOS, as dmidecode --dump-bin writes it) captured, then
# identified from the capture with a fresh store. Under Wine: Wine's own WMI
# captured. MAKE_DUMP writes the saved table (host), WORK is a scratch folder,
# SOURCE the project's folder, STORE the host's identity store file.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
file(MAKE_DIRECTORY ${WORK})


# Each example board, captured and replayed, gives the identity the board itself gives.
foreach(case identity|0 placeholder|0 no-options|1)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 board)
  list(GET case 1 status)
  set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/${board}.json)
  empty_identity_store()
  run_tool_output(0 capture)
  file(WRITE ${WORK}/${board}.json "${last_output}")
  run_tool_output(${status} explain --dry-run --json)
  set(original "${last_output}")
  set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/${board}.json)
  run_tool_output(${status} explain --dry-run --json)
  if(NOT last_output STREQUAL original)
    message(FATAL_ERROR "${board}: the replay decides otherwise:\n${last_output}\nthan the board:\n${original}")
  endif()
endforeach()
unset(ENV{MODELINFO_WMI_REPOSITORY})

if(RUNNER)
  run_tool_output(0 capture)
  file(WRITE ${WORK}/wine.json "${last_output}")
  json_expect("${last_output}" "ROOT\\CIMV2" Win32_ComputerSystem 0 Model Wine)
  json_type_expect("${last_output}" "ROOT\\CIMV2" Win32_BaseBoard ARRAY)
  return()
endif()

execute_process(COMMAND ${MAKE_DUMP} ${WORK}/tablet.dmi RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "make_dmi_dump failed: ${made}")
endif()
# dmidecode, where installed, reads the saved table as this machine's own.
find_program(DMIDECODE dmidecode PATHS /usr/sbin /sbin)
if(DMIDECODE)
  execute_process(COMMAND ${DMIDECODE} --from-dump ${WORK}/tablet.dmi -s baseboard-product-name
    OUTPUT_VARIABLE product OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT product STREQUAL "FT-7")
    message(FATAL_ERROR "dmidecode reads another board from the saved table: [${product}]")
  endif()
endif()

unset(ENV{MODELINFO_WMI_REPOSITORY})
set(ENV{MODELINFO_SMBIOS} ${WORK}/tablet.dmi)
string(CONCAT expected
  "{\n"
  "  \"_about\": \"Captured by modelinfo capture. With nothing stored, the identification gives board identity: system configuration 'FLD7TABLET', serial number 'R'.\",\n"
  "  \"ROOT\\\\CIMV2\": {\n"
  "    \"Win32_BaseBoard\": [\n"
  "      {\n"
  "        \"ConfigOptions\": [\n"
  "          \"SKU7\",\n"
  "          \"FLD7TABLETR\"\n"
  "        ],\n"
  "        \"Manufacturer\": \"ORVA\",\n"
  "        \"Product\": \"FT-7\",\n"
  "        \"SerialNumber\": \"FT7-00815\",\n"
  "        \"Version\": \"3.1\"\n"
  "      }\n"
  "    ],\n"
  "    \"Win32_ComputerSystem\": [\n"
  "      {\n"
  "        \"Manufacturer\": \"ORVA\",\n"
  "        \"Model\": \"ORVA Field 7 Rugged Tablet\"\n"
  "      }\n"
  "    ]\n"
  "  }\n"
  "}\n")
run_tool(0 "${expected}" capture)
file(WRITE ${WORK}/tablet.json "${last_output}")

# The replay, elsewhere: the repository alone, a new store.
unset(ENV{MODELINFO_SMBIOS})
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/tablet.json)
empty_identity_store()
run_tool_expecting(0 identify_fld7tablet_r.txt identify)
run_tool_expecting(0 identity_fld7tablet_r.txt identity)

# A saved table that cannot be read is a machine whose firmware gives nothing.
set(ENV{MODELINFO_SMBIOS} ${WORK}/no-such.dmi)
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()
run_tool(1 "" identify)  # no empty identity lines

