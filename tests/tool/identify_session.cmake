# The main job as a user runs it, on either build: `identify` on an example
# board through WMI (the host layer's WMI on the host, the test WMI provider
# over Wine's COM under Wine) on an empty identity store, the identity it
# stored, the next `identify` taking it, and a setting read for it. RUNNER is
# the Wine runner on the Windows build (empty on the host), TOOL the built
# program, BOARD the example board, CONFIG the example configuration, STORE
# the host's registry store.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

empty_identity_store()
set(ENV{MODELINFO_WMI_REPOSITORY} ${BOARD})
run_tool(0 "system configuration: ORV2045PRO\nserial number: K\n" identify)
# The library's line of its SerialNumber write, moved to standard error.
if(NOT last_errors STREQUAL "SetRegistryValue success\n")
  message(FATAL_ERROR "identify: the library's line is not alone on standard error: [${last_errors}]")
endif()
run_tool(0 "system configuration: ORV2045PRO\nserial number: K\n" identify)
run_tool(0 "SystemConfiguration: ORV2045PRO\nModelName: (missing)\nSerialNumber: K\n" identity)
run_tool(0 "80\n" get-int PanelBrightness ${CONFIG})
run_tool(0 "1\n" get-int CpuTurboEnabled ${CONFIG})
empty_identity_store()
