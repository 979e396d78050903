# The tool as a user runs it, on either build: a stored identity written with
# `reg write`, then `identify` and `get-int` taking it, and `read-json` on a
# file that cannot be opened. RUNNER is the Wine runner on the Windows build
# (empty on the host), TOOL the built program, WORK a scratch folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/config.json [=[{"MODEL-T": {"4": {"Brightness": 80, "Touch": true, "Gain": -2.5}}}]=])

run_tool(0 "" reg write "SOFTWARE\\ORVA" SystemConfiguration --sz MODEL-T)
run_tool(0 "" reg write "SOFTWARE\\ORVA" SerialNumber --sz 4)
run_tool(0 "system configuration: MODEL-T\nserial number: 4\n" identify)
run_tool(0 "80\n" get-int Brightness ${WORK}/config.json)
run_tool(0 "1\n" get-int Touch ${WORK}/config.json)
run_tool(0 "-2\n" get-int Gain ${WORK}/config.json)
run_tool(2 "" get-int Missing ${WORK}/config.json)
run_tool(1 "Error opening ${WORK}/missing.json!\n" read-json ${WORK}/missing.json)
