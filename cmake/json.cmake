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
endif()
