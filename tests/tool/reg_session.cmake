# `modelinfo reg` and `modelinfo identity` as a user runs them, on either
# build: values written and read back in each form, the identity shown, and
# the failures named with their exit codes. RUNNER is the Wine runner on the
# Windows build (empty on the host), TOOL the built program.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

empty_identity_store()

set(key "SOFTWARE\\ORVA\\ToolSession")
run_tool(0 "" reg write ${key} Name --sz "Model 17")
run_tool(0 "REG_SZ Model 17\n" reg read ${key} Name)
run_tool(0 "" reg write ${key} Count --dword 0x2a)
run_tool(0 "REG_DWORD 42\n" reg read ${key} count)
run_tool(0 "" reg write ${key} Blob --hex "01 02 ff")
run_tool(0 "REG_BINARY 01 02 ff\n" reg read ${key} Blob)
string(REPLACE "\\" "\\\\" json_key "${key}")  # as JSON escapes it
run_tool(0 "{\"data\":42,\"key\":\"${json_key}\",\"size\":4,\"type\":\"REG_DWORD\",\"typeNumber\":4,\"value\":\"Count\"}\n"
  reg read ${key} Count --json)
run_tool(0 "" reg write "${key}\\Child" Inner --sz x)
run_tool(0 "Child\\\nBlob REG_BINARY 01 02 ff\nCount REG_DWORD 42\nName REG_SZ Model 17\n" reg list ${key})
run_tool(0 "{\"key\":\"${json_key}\\\\Child\",\"subkeys\":[],\"values\":[{\"data\":\"x\",\"name\":\"Inner\",\"size\":4,\"type\":\"REG_SZ\",\"typeNumber\":1}]}\n"
  reg list "${key}\\Child" --json)
run_tool(1 "" reg list "${key}\\Missing")
if(NOT last_errors MATCHES "cannot list .*: the key is not there")
  message(FATAL_ERROR "reg list of a missing key: no clear error: ${last_errors}")
endif()
run_tool(1 "" reg read ${key} Missing)
if(NOT last_errors MATCHES "cannot read value 'Missing'")
  message(FATAL_ERROR "reg read of a missing value: no clear error: ${last_errors}")
endif()
run_tool(2 "" reg write ${key} Count --dword 4294967296)
run_tool(2 "" reg write ${key} Blob --hex "0")
run_tool(2 "" reg frobnicate)

run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz TOOL-CFG)
run_tool(0 "" reg write "SOFTWARE\\ORVA" SerialNumber --sz 3)
run_tool(0 "SystemConfiguration: TOOL-CFG\nModelName: (missing)\nSerialNumber: 3\n" identity)
run_tool(0 "{\"modelName\":null,\"serialNumber\":\"3\",\"systemConfiguration\":\"TOOL-CFG\"}\n" identity --json)

# Clearing one value, then all three; a value that is not there counts as cleared.
run_tool(0 "" reg write "SOFTWARE\\ORVA" ModelName --sz MODEL-N)
run_tool(0 "" identity clear serialnumber)
run_tool(0 "SystemConfiguration: TOOL-CFG\nModelName: MODEL-N\nSerialNumber: (missing)\n" identity)
run_tool(0 "" identity clear SerialNumber)
run_tool(2 "" identity clear Serial)
run_tool(0 "" identity clear)
run_tool(0 "SystemConfiguration: (missing)\nModelName: (missing)\nSerialNumber: (missing)\n" identity)
run_tool(0 "REG_SZ Model 17\n" reg read ${key} Name)  # other values of the key stay
run_tool(0 "" identity clear)
