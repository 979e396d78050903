# The board readers: a WMI repository file (wmi_repository.cpp) and a saved
# or live SMBIOS table (smbios.cpp). One static library on both builds, linked
# by hostwin's WMI, the Windows tests' WMI provider and the tool, so that a
# board file is read by the same code wherever it is read: a file the library
# refuses, the tool refuses alike.
add_library(modelinfo_board_readers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/wmi_repository.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/smbios.cpp)
target_include_directories(modelinfo_board_readers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(modelinfo_board_readers PUBLIC modelinfo::json)
if(NOT WIN32)
  # The WBEM types and MultiByteToWideChar are hostwin's on the host: its
  # headers only, so that libhostwin itself can link this library.
  target_include_directories(modelinfo_board_readers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
endif()
