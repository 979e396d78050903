# CLI11 (header-only) for the tool on both builds, as the target
# modelinfo::cli11. The MinGW build gets it through an include folder of its
# own that holds only a link to the headers, as for the JSON library.
add_library(modelinfo_cli11 INTERFACE)
add_library(modelinfo::cli11 ALIAS modelinfo_cli11)
set(_cli11_headers /usr/include/CLI)
if(NOT EXISTS ${_cli11_headers}/CLI.hpp)
  message(FATAL_ERROR "CLI11 headers not found in ${_cli11_headers} (package libcli11-dev)")
endif()
if(CMAKE_CROSSCOMPILING)
  set(_cli11_include ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${_cli11_include})
  file(CREATE_LINK ${_cli11_headers} ${_cli11_include}/CLI SYMBOLIC)
  target_include_directories(modelinfo_cli11 SYSTEM INTERFACE ${_cli11_include})
endif()
