# `modelinfo explain` and the clean output of `identify` and `get-int`, on the
# example boards (MODELINFO_WMI_REPOSITORY: the host layer's WMI, or the test
# WMI provider under Wine) with a fresh identity store each: --dry-run decides
# and writes nothing, explain then identifies and stores, and the library's
# own line goes to standard error. STORE is the host's identity store file,
# SOURCE the project's folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})

function(fresh_store board)
  empty_identity_store()
  set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/${board}.json)
endfunction()

expected_output(nothing_stored identity_nothing_stored.txt)
set(empty_store
  "identity store (HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVA), as the identification reads it:\n"
  "  SystemConfiguration  (missing)\n"
  "  SerialNumber         (missing)\n"
  "  ModelName            (missing)\n")
string(CONCAT empty_store ${empty_store})

# The board identity: entry 1 decoded.
fresh_store(identity)
string(CONCAT expected "${empty_store}"
  "board configuration options (Win32_BaseBoard.ConfigOptions):\n"
  "  entry 0  \"SKU0\"  no marker\n"
  "  entry 1  \"ORV2045PROK\"  no marker  <- identity entry\n"
  "  entry 2  \"Type12 Option 3\"  no marker\n"
  "computer model (Win32_ComputerSystem.Model), not consulted: \"ORVA Pro 2045 Desktop\"\n"
  "source: board identity, entry 1\n"
  "system configuration: ORV2045PRO\n"
  "serial number: K\n")
run_tool(0 "${expected}would store: SystemConfiguration \"ORV2045PRO\", SerialNumber \"K\"\n" explain --dry-run)
run_tool(0 "${nothing_stored}" identity)
run_tool(0 "${expected}stores: SystemConfiguration \"ORV2045PRO\", SerialNumber \"K\"\nidentity store now: SystemConfiguration \"ORV2045PRO\" ModelName (missing) SerialNumber \"K\"\n" explain)
if(NOT last_errors STREQUAL "SetRegistryValue success\n")
  message(FATAL_ERROR "explain: the library's line is not alone on standard error: [${last_errors}]")
endif()
run_tool_output(0 explain --dry-run --json)
json_expect("${last_output}" source "stored identity")
json_expect("${last_output}" stored systemConfiguration ORV2045PRO)
json_expect("${last_output}" stored serialNumber K)
json_type_expect("${last_output}" stores NULL)  # nothing is written
run_tool_expecting(0 identify_orv2045pro_k.txt identify --refresh)
if(NOT last_errors STREQUAL "SetRegistryValue success\n")
  message(FATAL_ERROR "identify --refresh: not identified anew: [${last_errors}]")
endif()

# A placeholder: the computer model, then the stored model name once there is one.
fresh_store(placeholder)
run_tool_output(0 explain --dry-run --json)
json_expect("${last_output}" source "computer model")
json_expect("${last_output}" placeholder entry 0)
json_expect("${last_output}" placeholder marker "Type12 Equipment Manufacturer")
json_expect("${last_output}" configOptions 1 marker ConfigOptions)
json_expect("${last_output}" computerModel "ORVA Slim 15 Notebook Edition")
json_expect("${last_output}" systemConfiguration "ORVA Slim 15 Notebo")
json_expect("${last_output}" stores systemConfiguration "ORVA Slim 15 Notebo")
json_expect("${last_output}" stores serialNumber 0)
run_tool(0 "${nothing_stored}" identity)
run_tool(0 "" reg write "SOFTWARE\\ORVA" ModelName --sz "ORVA Slim 15 Pro")
run_tool_output(0 explain --json)
json_expect("${last_output}" source "stored model name")
json_expect("${last_output}" systemConfiguration "ORVA Slim 15 Pro")
json_expect("${last_output}" storedAfter systemConfiguration "ORVA Slim 15 Pro")
json_expect("${last_output}" storedAfter serialNumber 0)
json_expect("${last_output}" storedAfter modelName "ORVA Slim 15 Pro")

# Nothing to decode: exit 1, nothing stored.
fresh_store(no-options)
run_tool_output(1 explain --dry-run)
run_tool_output(1 explain --json)
json_expect("${last_output}" source none)
json_type_expect("${last_output}" stores NULL)
run_tool(0 "${nothing_stored}" identity)

# Clean output: with --json, and for get-int, standard output holds the
# result alone; the library's line goes to standard error, before the
# tool's own message.
fresh_store(identity)
run_tool(0 "{\"serialNumber\":\"K\",\"systemConfiguration\":\"ORV2045PRO\"}\n" identify --json)
if(NOT last_errors STREQUAL "SetRegistryValue success\n")
  message(FATAL_ERROR "identify --json: standard error [${last_errors}]")
endif()
fresh_store(identity)
run_tool(0 "80\n" get-int PanelBrightness examples/config.json)
if(NOT last_errors STREQUAL "SetRegistryValue success\n")
  message(FATAL_ERROR "get-int: standard error [${last_errors}]")
endif()
fresh_store(identity)
run_tool(3 "" get-int NoSuchSetting examples/config.json)
string(CONCAT expected_errors
  "SetRegistryValue success\n"
  "modelinfo get-int: examples/config.json holds no integer setting \"NoSuchSetting\" for system configuration \"ORV2045PRO\", serial number \"K\": /ORV2045PRO/K has no member \"NoSuchSetting\"\n"
  "modelinfo: json type_error 302: [json.exception.type_error.302] type must be number, but is null\n")
if(NOT last_errors STREQUAL expected_errors)
  message(FATAL_ERROR "get-int of a missing setting: standard error [${last_errors}]")
endif()
