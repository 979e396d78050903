# --board FILE on the commands that read this computer's board: the library
# runs as on a computer with that board and nothing stored, and the real
# store is not touched (the host build); the Windows build, whose WMI and
# registry are the system's, refuses it. SOURCE is the project's folder,
# STORE the session's store.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
empty_identity_store()
if(RUNNER)
  run_tool(2 "" identify --board examples/boards/identity.json)
  if(NOT last_errors MATCHES "--board needs the host layer")
    message(FATAL_ERROR "identify --board on Windows: [${last_errors}]")
  endif()
  return()
endif()

# EXIT|OUTPUT MATCHES|ARGS (',' between)
foreach(case
    "0|^system configuration: ORV2045PRO\nserial number: K\n$|identify,--board,examples/boards/identity.json"
    "0|^80\n$|get-int,PanelBrightness,examples/config.json,--board,examples/boards/identity.json"
    "0|\nsystem configuration: FLD7TABLET\nserial number: R\n|explain,--dry-run,--board,tests/tool/data/boards/tablet.dmi"
    "0|^ORVA Slim 15 Notebook Edition\n$|wmi,ROOT\\CIMV2,Win32_ComputerSystem,Model,--board,examples/boards/placeholder.json"
    "1|^$|identify,--board,examples/boards/no-options.json"
    "1|^$|identify,--board,${WORK}/no-such-board.json")
  case_fields("${case}" status pattern arguments)
  run_tool_output(${status} ${arguments})
  if(NOT last_output MATCHES "${pattern}")
    message(FATAL_ERROR "modelinfo ${arguments}: [${last_output}] does not match [${pattern}]")
  endif()
  if(EXISTS ${STORE})
    message(FATAL_ERROR "modelinfo ${arguments} wrote the real store ${STORE}")
  endif()
endforeach()
