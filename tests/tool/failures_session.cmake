# The tool's failures as a technician meets them, on either build: each says
# on standard error what failed and why, exits with the code its help names,
# and under --json gives one object with an error member on standard output.
# RUNNER is the Wine runner on the Windows build (empty on the host), SOURCE
# the project's folder, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
file(MAKE_DIRECTORY ${WORK})
empty_identity_store()

# expect_errors(PATTERN): the last run's standard error matches PATTERN.
function(expect_errors pattern)
  if(NOT last_errors MATCHES "${pattern}")
    message(FATAL_ERROR "standard error [${last_errors}] does not match [${pattern}]")
  endif()
endfunction()

# A command that names none: exit 2, naming it and the nearest command.
foreach(case "nosuch|nosuch|check" "help nosuch|nosuch|check" "idnetify|idnetify|identify" "capturr|capturr|capture")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 words)
  list(GET case 1 unknown)
  list(GET case 2 nearest)
  separate_arguments(words UNIX_COMMAND "${words}")
  run_tool(2 "" ${words})
  expect_errors("^modelinfo: unknown command '${unknown}'; the nearest command is '${nearest}'\n")
endforeach()

# A parse error names the file's place before the library's text.
# FIXTURE|PLACE|LIBRARY'S TEXT
foreach(case
    "trailing-comma|3:1|json parse_error 101: .json.exception.parse_error.101. parse error at line 3, column 1"
    "number-overflow|2:20|json out_of_range 406: .json.exception.out_of_range.406. number overflow parsing '1e400'")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 fixture)
  list(GET case 1 place)
  list(GET case 2 text)
  set(file tests/tool/data/${fixture}.json)
  foreach(command "get-int;Setting" "read-json")
    run_tool(1 "" ${command} ${file})
    expect_errors("modelinfo: ${file}:${place}: ${text}")
  endforeach()
endforeach()

# reg read of what is not there: exit 1, and under --json the error object.
set(key "SOFTWARE\\ORVA\\ToolFailures")
run_tool(1 "" reg read ${key} Nope)
expect_errors("^modelinfo reg: cannot read value 'Nope' of HKEY_LOCAL_MACHINE.SOFTWARE.ORVA.ToolFailures: the key does not exist\n")
run_tool(0 "" reg write ${key} Other --dword 1)
run_tool_output(1 reg read ${key} Nope --json)
json_expect("${last_output}" error kind not-found)
json_expect("${last_output}" error id 2)
json_type_expect("${last_output}" error byte NULL)
json_expect("${last_output}" error message "cannot read value 'Nope' of HKEY_LOCAL_MACHINE\\${key}: the value does not exist")

# A stored name longer than the 20 characters the identification reads:
# explain says it is ignored, and why, where identity shows it.
run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz ABCDEFGHIJKLMNOPQRSTU)
run_tool(0 "" reg write "SOFTWARE\\ORVA" SerialNumber --sz K)
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/identity.json)
set(ignored "ignored: the stored value is 44 bytes (21 characters and a terminator), longer than the 40 bytes (20 characters) a lookup can use")
run_tool_output(0 explain --dry-run)
string(FIND "${last_output}" "\n  SystemConfiguration  (${ignored})\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "explain does not say why the stored name is ignored:\n${last_output}")
endif()
run_tool_output(0 explain --dry-run --json)
json_expect("${last_output}" ignored systemConfiguration "${ignored}")
json_type_expect("${last_output}" stored systemConfiguration NULL)
json_expect("${last_output}" source "board identity")
run_tool_expecting(0 identity_over_long_name_k.txt identity)

# identify --refresh decides first: with nothing to identify from it keeps
# the stored identity, exits 1 and says so.
run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz ORV2045PRO)
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/no-options.json)
run_tool(1 "" identify --refresh)
expect_errors("^modelinfo identify: nothing to identify from: .* gives no board configuration options; the stored identity is kept\n$")
run_tool_output(1 identify --refresh --json)
json_expect("${last_output}" error kind nothing-to-identify)
run_tool_expecting(0 identity_orv2045pro_k.txt identity)

# capture: a partial capture names what is missing; nothing captured is exit 1,
# with the library's line of a failed connection once, not once per property.
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/no-options.json)
run_tool_output(0 capture)
expect_errors("modelinfo capture: a partial capture: .* gave no Win32_BaseBoard.ConfigOptions \\(null in the file\\)\n")
set(ENV{MODELINFO_WMI_REPOSITORY} ${WORK}/no-such-repository.json)
run_tool(1 "" capture)
expect_errors("modelinfo capture: nothing captured: .* gave none of the properties")
string(REGEX MATCHALL "[^\n]*\n" lines "${last_errors}")
set(seen)
foreach(line IN LISTS lines)
  list(FIND seen "${line}" earlier)
  if(NOT earlier EQUAL -1)
    message(FATAL_ERROR "capture repeats a line on standard error:\n${last_errors}")
  endif()
  list(APPEND seen "${line}")
endforeach()

# wmi that finds nothing says so.
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/no-options.json)
run_tool(1 "" wmi "ROOT\\CIMV2" Win32_BaseBoard ConfigOptions --array)
expect_errors("modelinfo wmi: no instance of Win32_BaseBoard in ROOT.CIMV2 gave ConfigOptions")
unset(ENV{MODELINFO_WMI_REPOSITORY})

# Messages that name the truth: a missing file is missing, an empty one empty.
file(WRITE ${WORK}/empty.json "")
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/identity.json)
empty_identity_store()
# EXIT|STANDARD ERROR MATCHES|ARGS (',' between)
foreach(case
    "1|get-int: ${WORK}/no-such.json cannot be opened: it does not exist\n|get-int,A,${WORK}/no-such.json"
    "1|empty.json:1:1: the file is empty: json parse_error 101|get-int,A,${WORK}/empty.json"
    "1|empty.json:1:1: the file is empty: json parse_error 101|read-json,${WORK}/empty.json")
  case_fields("${case}" status why arguments)
  run_tool_output(${status} ${arguments})
  expect_errors("${why}")
endforeach()
run_tool_output(1 check ${WORK}/empty.json)
if(NOT last_output MATCHES "empty.json:1:1: the file is empty: json parse_error 101")
  message(FATAL_ERROR "check on an empty file: [${last_output}]")
endif()
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()

if(RUNNER)
  run_tool(0 "" identity clear)
  return()  # MODELINFO_SMBIOS is the host layer's
endif()

# identity clear on a file that is no store names it; identify on a store
# that refuses writes says that nothing was stored; identify --refresh with
# nothing stored does not say it keeps a stored identity.
file(WRITE ${WORK}/not-a-store "notes\n")
set(store_setting "$ENV{MODELINFO_REGISTRY}")
set(ENV{MODELINFO_REGISTRY} ${WORK}/not-a-store)
run_tool(1 "" identity clear)
expect_errors("cannot open the identity store ${WORK}/not-a-store to change it: it is not a store")
set(ENV{MODELINFO_REGISTRY} "${store_setting}")
empty_identity_store()
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/identity.json)
set(ENV{MODELINFO_REGISTRY_READONLY} 1)
run_tool_expecting(0 identify_orv2045pro_k.txt identify)
expect_errors("warning: the identity was not stored in .* \\(MODELINFO_REGISTRY_READONLY=1\\): every call identifies anew\n$")
unset(ENV{MODELINFO_REGISTRY_READONLY})
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/no-options.json)
empty_identity_store()
run_tool(1 "" identify --refresh)
expect_errors("gives no board configuration options; nothing is stored\n$")
unset(ENV{MODELINFO_WMI_REPOSITORY})
empty_identity_store()

# The host's SMBIOS sources that give nothing: one line naming the source and why.
# SMBIOS|COMMAND|STATUS|WHY
foreach(case
    "/nonexistent.bin|identify|1|nothing to identify from: the saved SMBIOS table /nonexistent.bin .MODELINFO_SMBIOS. gives no board configuration options ./nonexistent.bin cannot be opened: it does not exist."
    "examples/config.json|identify|1|examples/config.json is not an SMBIOS table .no entry point, no structures."
    "/nonexistent.bin|capture|1|nothing captured: the saved SMBIOS table /nonexistent.bin .MODELINFO_SMBIOS. gave none of the properties ./nonexistent.bin cannot be opened: it does not exist."
    "examples/config.json|wmi ROOT\\\\CIMV2 Win32_BaseBoard Product|1|examples/config.json is not an SMBIOS table"
    "/nonexistent.bin|explain --dry-run|1|nothing to identify from: the saved SMBIOS table /nonexistent.bin")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 table)
  list(GET case 1 words)
  list(GET case 2 status)
  list(GET case 3 why)
  separate_arguments(words UNIX_COMMAND "${words}")
  set(ENV{MODELINFO_SMBIOS} ${table})
  empty_identity_store()
  run_tool_output(${status} ${words})
  expect_errors("${why}")
endforeach()
unset(ENV{MODELINFO_SMBIOS})

# A saved table named as a WMI repository, which only --boards reads as a board: said, with the setting to use.
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/tests/tool/data/boards/tablet.dmi)
empty_identity_store()
run_tool(1 "" identify)
expect_errors("tablet.dmi is an SMBIOS table, not a WMI repository: name it with MODELINFO_SMBIOS\\)\n$")
unset(ENV{MODELINFO_WMI_REPOSITORY})
unset(ENV{MODELINFO_SMBIOS})
empty_identity_store()
