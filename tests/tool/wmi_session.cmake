# The tool's wmi command, as a technician runs it: exactly the computer's
# model and exit status 0. RUNNER is the Wine runner on the Windows build
# (empty on the host), TOOL the built program.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
run_tool(0 "Wine\n" wmi "ROOT\\CIMV2" Win32_ComputerSystem Model)
