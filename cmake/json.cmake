# nlohmann/json for both builds as the target modelinfo::json. The MinGW build
# must never see -I/usr/include (it would pull Linux headers), so it gets an
# include folder of the build's own that holds only a link to the JSON headers.
add_library(modelinfo_json INTERFACE)
add_library(modelinfo::json ALIAS modelinfo_json)
if(CMAKE_CROSSCOMPILING)
  set(_json_headers /usr/include/nlohmann)
  if(NOT EXISTS ${_json_headers}/json.hpp)
    message(FATAL_ERROR "nlohmann/json headers not found in ${_json_headers} (package nlohmann-json3-dev)")
  endif()
  set(_json_include ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${_json_include})
  file(CREATE_LINK ${_json_headers} ${_json_include}/nlohmann SYMBOLIC)
  target_include_directories(modelinfo_json SYSTEM INTERFACE ${_json_include})
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  target_link_libraries(modelinfo_json INTERFACE nlohmann_json::nlohmann_json)
  get_target_property(_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
endif()

# The release the library is built against, read from the headers it compiles
# with, for the public header's guard.
find_file(_json_version_header NAMES nlohmann/detail/abi_macros.hpp nlohmann/json.hpp
  PATHS ${_json_include} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(STRINGS ${_json_version_header} _json_version_lines
  REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
foreach(_part MAJOR MINOR PATCH)
  string(REGEX MATCH "NLOHMANN_JSON_VERSION_${_part} +([0-9]+)" _match "${_json_version_lines}")
  if(NOT _match)
    message(FATAL_ERROR "no NLOHMANN_JSON_VERSION_${_part} in ${_json_version_header}")
  endif()
  set(MODELINFO_JSON_VERSION_${_part} ${CMAKE_MATCH_1})
endforeach()
set(MODELINFO_JSON_VERSION
  ${MODELINFO_JSON_VERSION_MAJOR}.${MODELINFO_JSON_VERSION_MINOR}.${MODELINFO_JSON_VERSION_PATCH})
# The library is built with the JSON library's default diagnostics setting,
# which changes the layout of its values.
set(MODELINFO_JSON_DIAGNOSTICS 0)
