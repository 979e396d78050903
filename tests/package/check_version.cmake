# Every artefact of a build says the release of the VERSION file:
#   VERSION_FILE  the project's VERSION
#   TOOL, RUNNER  the tool (--version) and the Wine runner on Windows
#   HEADER        the generated modelinfo_version.h (its macros)
#   CONFIGS       the CMake packages' version files, '|'-separated
#   LIBRARIES     the shared libraries: libNAME.so.<version> on the host, the
#                 DLLs on Windows (their version resources, read with
#                 wrestool), '|'-separated
#   CHANGELOG     CHANGELOG.md, which has a section of the release
#   EXAMPLES      the examples' CMakeLists.txt, '|'-separated: what they ask
#                 find_package for
#   PYTHON, PACKAGE, C_LIBRARY  on the host: the Python package's __version__
#                 and the loaded modelinfo_c's modelinfo_version()
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION holds '${version}', not MAJOR.MINOR.PATCH")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
string(REPLACE "|" ";" CONFIGS "${CONFIGS}")
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
set(failures "")
macro(expect what got)
  if(NOT "${got}" STREQUAL "${ARGN}")
    string(APPEND failures "${what}: '${got}', expected '${ARGN}'\n")
  endif()
endmacro()

execute_process(COMMAND ${RUNNER} ${TOOL} --version OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\r" "" output "${output}")
expect("modelinfo --version" "${output}" "modelinfo ${version}")

file(READ ${HEADER} header)
foreach(macro MAJOR:${major} MINOR:${minor} PATCH:${patch} STRING:"${version}")
  string(REPLACE ":" ";" pair "${macro}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  string(REGEX MATCH "#define MODELINFO_VERSION_${name} [^\n]*" line "${header}")
  expect("modelinfo_version.h" "${line}" "#define MODELINFO_VERSION_${name} ${value}")
endforeach()

foreach(config IN LISTS CONFIGS)
  file(STRINGS ${config} line REGEX "^set\\(PACKAGE_VERSION ")
  get_filename_component(name ${config} NAME)
  expect("${name}" "${line}" "set(PACKAGE_VERSION \"${version}\")")
endforeach()

foreach(library IN LISTS LIBRARIES)
  get_filename_component(name ${library} NAME)
  if(name MATCHES "\\.dll$")
    # The UTF-16 strings of the resource, one a line.
    execute_process(COMMAND wrestool -x --raw --type=16 ${library} COMMAND strings -el
      OUTPUT_VARIABLE resource RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      string(APPEND failures "${name}: wrestool cannot read its version resource\n")
    endif()
    string(REPLACE "\n" " " resource "${resource}")
    foreach(field FileVersion ProductVersion)
      if(NOT resource MATCHES "${field} ${version} ")
        string(APPEND failures "${name}: its ${field} is not ${version}\n")
      endif()
    endforeach()
  else()
    string(REGEX MATCH "\\.so\\..*$" suffix "${name}")
    expect("${name}" "${suffix}" ".so.${version}")
  endif()
endforeach()

# The examples ask find_package for this release: while the major is 0 the
# package accepts its own minor only.
string(REPLACE "|" ";" EXAMPLES "${EXAMPLES}")
foreach(example IN LISTS EXAMPLES)
  file(STRINGS ${example} request REGEX "find_package\\(modelinfo")
  string(REGEX MATCH "find_package\\(modelinfo(_c)? [0-9.]+" request "${request}")
  string(REGEX REPLACE ".* " "" request "${request}")
  expect("${example}: find_package" "${request}" "${major}.${minor}")
endforeach()

file(STRINGS ${CHANGELOG} heading REGEX "^## ${version} ")
if(NOT heading)
  string(APPEND failures "CHANGELOG.md has no section '## ${version} — DATE'\n")
endif()

if(PYTHON)
  set(ENV{PYTHONPATH} ${PACKAGE})
  set(ENV{MODELINFO_C_LIBRARY} ${C_LIBRARY})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  execute_process(COMMAND ${PYTHON} -c "import modelinfo; print(modelinfo.__version__, modelinfo.library_version())"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("Python __version__ and modelinfo_version()" "${output}${errors}" "${version} ${version}")
endif()

if(failures)
  message(FATAL_ERROR "artefacts that do not say ${version}:\n${failures}")
endif()
message(STATUS "every artefact says ${version}")
