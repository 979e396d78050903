# The reference of every export and C function: Doxygen (from Debian) reads
# the public headers' comments with docs/Doxyfile.in, and an undocumented
# declaration fails the build. Installed with the development component, as
# html/ under the documentation folder (in the Debian package, with Debian's
# jQuery in place of the copy Doxygen writes). Included by install.cmake.
find_program(MODELINFO_DOXYGEN doxygen)
if(NOT MODELINFO_DOXYGEN)
  message(FATAL_ERROR "doxygen is missing (scripts/deps installs it): the install carries the reference it makes")
endif()
set(MODELINFO_REFERENCE_OUTPUT ${PROJECT_BINARY_DIR}/reference)
set(MODELINFO_REFERENCE_INPUT ${MODELINFO_REFERENCE_OUTPUT}/include)
# Each build's reference shows its own platform's declarations (wchar_t and
# dllimport on Windows, char16_t and visibility on Linux).
if(WIN32)
  set(MODELINFO_REFERENCE_SYSTEM "Windows")
  set(MODELINFO_REFERENCE_PREDEFINED "_WIN32=1 _WIN64=1 __MINGW32__=1 __MINGW64__=1")
else()
  set(MODELINFO_REFERENCE_SYSTEM "Linux")
  set(MODELINFO_REFERENCE_PREDEFINED "")
endif()
# The main page lists the exports and the C functions from their export lists.
list(TRANSFORM MODELINFO_EXPORTS APPEND "()" OUTPUT_VARIABLE _reference_exports)
list(TRANSFORM _reference_exports PREPEND "- " OUTPUT_VARIABLE _reference_exports)
list(JOIN _reference_exports "\n" MODELINFO_REFERENCE_EXPORTS)
list(TRANSFORM MODELINFO_C_EXPORTS APPEND "()" OUTPUT_VARIABLE _reference_c_functions)
list(TRANSFORM _reference_c_functions PREPEND "- " OUTPUT_VARIABLE _reference_c_functions)
list(JOIN _reference_c_functions "\n" MODELINFO_REFERENCE_C_FUNCTIONS)
set(MODELINFO_REFERENCE_MAIN_PAGE ${MODELINFO_REFERENCE_OUTPUT}/main.md)
configure_file(${PROJECT_SOURCE_DIR}/docs/reference-main.md.in ${MODELINFO_REFERENCE_MAIN_PAGE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${MODELINFO_REFERENCE_OUTPUT}/Doxyfile @ONLY)
set(_reference_headers ${PROJECT_SOURCE_DIR}/include/modelinfo.h ${PROJECT_SOURCE_DIR}/include/modelinfo_c.h
  ${PROJECT_SOURCE_DIR}/include/modelinfo_errors.h ${PROJECT_SOURCE_DIR}/include/modelinfo_identity.h
  ${PROJECT_BINARY_DIR}/include/modelinfo_version.h)
add_custom_command(OUTPUT ${MODELINFO_REFERENCE_OUTPUT}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${MODELINFO_REFERENCE_OUTPUT}/html ${MODELINFO_REFERENCE_INPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MODELINFO_REFERENCE_INPUT}
  COMMAND ${CMAKE_COMMAND} -E copy ${_reference_headers} ${MODELINFO_REFERENCE_INPUT}/
  COMMAND ${MODELINFO_DOXYGEN} ${MODELINFO_REFERENCE_OUTPUT}/Doxyfile
  DEPENDS ${_reference_headers} ${MODELINFO_REFERENCE_OUTPUT}/Doxyfile ${MODELINFO_REFERENCE_MAIN_PAGE}
  WORKING_DIRECTORY ${MODELINFO_REFERENCE_OUTPUT}
  COMMENT "The reference of the public headers, with Doxygen" VERBATIM)
add_custom_target(modelinfo_reference ALL DEPENDS ${MODELINFO_REFERENCE_OUTPUT}/html/index.html)

if(MODELINFO_DEBIAN_PACKAGES)
  set(_reference_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/libmodelinfo-dev/reference)
  install(DIRECTORY ${MODELINFO_REFERENCE_OUTPUT}/html/ DESTINATION ${_reference_dir} COMPONENT development
    PATTERN jquery.js EXCLUDE)
  # A relative link, as Debian's policy wants within /usr, to libjs-jquery's.
  file(CREATE_LINK ../../../javascript/jquery/jquery.js ${MODELINFO_REFERENCE_OUTPUT}/jquery.js SYMBOLIC)
  install(FILES ${MODELINFO_REFERENCE_OUTPUT}/jquery.js DESTINATION ${_reference_dir} COMPONENT development)
  # Registered with doc-base, so the system's documentation index lists it.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/libmodelinfo-dev-reference.doc-base
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base RENAME libmodelinfo-dev-reference COMPONENT development)
else()
  install(DIRECTORY ${MODELINFO_REFERENCE_OUTPUT}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference
    COMPONENT development)
endif()
