# Every command's help, on either build: `help COMMAND` and `COMMAND --help`
# alike, naming the exit codes and the environment settings the command
# reads; the usage errors, exit 2; and --version.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

# COMMAND|SETTINGS: the host settings it names; none for a command that reads none.
foreach(case
    "identify|MODELINFO_REGISTRY MODELINFO_REGISTRY_READONLY MODELINFO_WMI_REPOSITORY MODELINFO_SMBIOS"
    "get-int|MODELINFO_REGISTRY MODELINFO_WMI_REPOSITORY MODELINFO_SMBIOS"
    "read-json|none"
    "check|MODELINFO_REGISTRY MODELINFO_WMI_REPOSITORY"
    "explain|MODELINFO_REGISTRY MODELINFO_WMI_REPOSITORY MODELINFO_SMBIOS"
    "capture|MODELINFO_WMI_REPOSITORY MODELINFO_SMBIOS"
    "wmi|MODELINFO_WMI_REPOSITORY MODELINFO_SMBIOS"
    "reg|MODELINFO_REGISTRY MODELINFO_REGISTRY_READONLY"
    "identity|MODELINFO_REGISTRY")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 command)
  list(GET case 1 settings)
  run_tool_output(0 help ${command})
  set(help "${last_output}")
  run_tool(0 "${help}" ${command} --help)
  if(NOT help MATCHES "Exit codes: 0 " OR NOT help MATCHES "\nEnvironment: ")
    message(FATAL_ERROR "${command} --help names no exit codes or environment:\n${help}")
  endif()
  if(settings STREQUAL "none" OR RUNNER)
    if(NOT help MATCHES "\nEnvironment: none read")
      message(FATAL_ERROR "${command} --help names settings it does not read:\n${help}")
    endif()
  else()
    string(REPLACE " " ";" settings "${settings}")
    foreach(setting ${settings})
      if(NOT help MATCHES "\n  ${setting} ")
        message(FATAL_ERROR "${command} --help does not name ${setting}:\n${help}")
      endif()
    endforeach()
  endif()
endforeach()
run_tool_output(0 help)
if(NOT RUNNER AND NOT last_output MATCHES "\n  MODELINFO_SMBIOS +a saved DMI table \\(dmidecode --dump-bin\\) read as this machine's SMBIOS\n")
  message(FATAL_ERROR "the overview's MODELINFO_SMBIOS line is not whole:\n${last_output}")
endif()
if(NOT last_output MATCHES "3 get-int found no integer setting")
  message(FATAL_ERROR "the overview names no exit codes:\n${last_output}")
endif()

foreach(usage "" "frobnicate" "get-int OnlyKey" "identify --bogus" "reg" "reg read KEY" "identity clear A B"
    "check" "explain extra" "wmi ROOT\\CIMV2 Win32_BaseBoard")
  separate_arguments(words UNIX_COMMAND "${usage}")
  run_tool(2 "" ${words})
endforeach()

# The version of the public header, the project's one version.
run_tool(0 "modelinfo ${VERSION}\n" --version)
