# Compiles a file that includes the public headers, with each of COMPILERS at
# -Wall -Wextra -Wpedantic -Werror.
#   MODE=clean:   each C++ standard compiles with no diagnostic at all.
#   MODE=refused: each mismatch with the library's build (another JSON
#                 release or layout, another string ABI, debug containers,
#                 a C compilation, C++ before C++11, MinGW-w64's win32
#                 thread model with WIN32_THREAD_COMPILER) stops with the
#                 header's own message.
# INCLUDE_DIRS and SYSTEM_DIRS are lists joined with "|".
string(REPLACE "|" ";" compilers "${COMPILERS}")
string(REPLACE "|" ";" include_dirs "${INCLUDE_DIRS}")
string(REPLACE "|" ";" system_dirs "${SYSTEM_DIRS}")
set(include_flags "")
foreach(dir IN LISTS include_dirs)
  list(APPEND include_flags -I${dir})
endforeach()
foreach(dir IN LISTS system_dirs)
  list(APPEND include_flags -isystem ${dir})
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
set(probe ${WORK_DIR}/probe.cpp)
file(WRITE ${probe} "#include <modelinfo.h>\n#include <modelinfo_errors.h>\n\nint main() { return 0; }\n")

# Another release of the JSON library, as far as the guard can tell: its
# version macros, one minor release away from the library's.
math(EXPR other_minor "${JSON_MINOR} + 1")
file(WRITE ${WORK_DIR}/other-json/nlohmann/json.hpp
  "#define NLOHMANN_JSON_VERSION_MAJOR ${JSON_MAJOR}\n"
  "#define NLOHMANN_JSON_VERSION_MINOR ${other_minor}\n"
  "#define NLOHMANN_JSON_VERSION_PATCH 0\n"
  "#define JSON_DIAGNOSTICS 0\n")

set(failures "")
function(compile compiler result output)
  execute_process(COMMAND ${compiler} ${ARGN} -Wall -Wextra -Wpedantic -Werror -fsyntax-only
      ${include_flags} ${probe}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${result} "${status}" PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

foreach(compiler IN LISTS compilers)
  if(MODE STREQUAL "clean")
    foreach(standard c++11 c++17 c++20)
      compile(${compiler} status output -std=${standard})
      if(NOT status EQUAL 0 OR NOT output STREQUAL "")
        string(APPEND failures "${compiler} -std=${standard}: status ${status}\n${output}\n")
      endif()
    endforeach()
  else()
    # Each case: a name, the expected message (part of it), then the flags,
    # separated by "|".
    set(cases
      "c_compilation|modelinfo.h is a C++ header|-x|c|-std=c11"
      "other_json_release|build with the nlohmann/json release the library was built with|-std=c++17|-I${WORK_DIR}/other-json"
      "json_diagnostics|JSON_DIAGNOSTICS changes their layout|-std=c++17|-DJSON_DIAGNOSTICS=1"
      "old_string_abi|libstdc++'s C++11 ABI|-std=c++17|-D_GLIBCXX_USE_CXX11_ABI=0"
      "debug_containers|_GLIBCXX_DEBUG changes it|-std=c++17|-D_GLIBCXX_DEBUG"
      "before_cxx11|needs C++11 or later|-std=c++98")
    foreach(case IN LISTS cases)
      string(REPLACE "|" ";" fields "${case}")
      list(POP_FRONT fields name message)
      compile(${compiler} status output ${fields})
      string(FIND "${output}" "${message}" found)
      if(status EQUAL 0 OR found EQUAL -1)
        string(APPEND failures "${compiler} ${name}: status ${status}, expected \"${message}\"\n${output}\n")
      endif()
    endforeach()
  endif()
endforeach()

# MinGW-w64 g++ of the win32 thread model, whose libstdc++ is not the DLL's.
if(MODE STREQUAL "refused" AND WIN32_THREAD_COMPILER)
  compile(${WIN32_THREAD_COMPILER} status output -std=c++17)
  set(message "compile with x86_64-w64-mingw32-g++-posix")
  string(FIND "${output}" "${message}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    string(APPEND failures "${WIN32_THREAD_COMPILER}: status ${status}, expected \"${message}\"\n${output}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
