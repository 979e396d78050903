# The packages CPack makes of the install components (scripts/package runs it):
#   archives, one per use (cpack -D MODELINFO_ARCHIVE=sdk|tool|debug):
#     modelinfo-<version>-<system>          runtime + development: build an application
#     modelinfo-tool-<version>-<system>     runtime + tool: the command-line tool, ready to run
#     modelinfo-debug-<version>-<system>    debug: the debug information of every binary
#   Debian packages (cpack -G DEB, from a build configured with
#   MODELINFO_DEBIAN_PACKAGES=ON and CMAKE_INSTALL_PREFIX=/usr):
#     libmodelinfo0, libmodelinfo-dev, modelinfo-tools, modelinfo-dbg
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-x86_64)
endif()
set(CPACK_PACKAGE_NAME modelinfo)
set(CPACK_PACKAGE_VENDOR "the modelinfo authors")
set(CPACK_PACKAGE_CONTACT "the modelinfo authors <modelinfo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME modelinfo-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)
set(CPACK_COMPONENTS_ALL runtime development tool debug)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_MODELINFO_BUILD_DIR ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
# Every file and folder of a package carries the time of the last commit, so
# that two builds of one commit give the same bytes.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_normalize.cmake)

set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Library")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "The shared library and what it needs at run time")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Headers, CMake and pkg-config files, examples")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOL_DISPLAY_NAME "Command-line tool")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "modelinfo, the command-line tool over the library's exports")
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
set(CPACK_COMPONENT_DEBUG_DISPLAY_NAME "Debug information")
set(CPACK_COMPONENT_DEBUG_DESCRIPTION "Debug information of the library and the tool")
set(CPACK_COMPONENT_DEBUG_DEPENDS runtime)

# Debian packages.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the project's own libraries here, not in a package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
math(EXPR _json_next_patch "${MODELINFO_JSON_VERSION_PATCH} + 1")
set(_json_next "${MODELINFO_JSON_VERSION_MAJOR}.${MODELINFO_JSON_VERSION_MINOR}.${_json_next_patch}")

set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libmodelinfo0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file other packages' dpkg-shlibdeps reads, written here rather
# than by CPack, which would read every component's ELF files for it and warn
# of the debug package's .debug files that they have no SONAME; and the loader
# cache renewed once per dpkg run. The debug package's files are no programs
# to find dependencies of.
set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
file(WRITE ${PROJECT_BINARY_DIR}/debian-control/shlibs
  "libhostwin ${PROJECT_VERSION_MAJOR} libmodelinfo0 (>= ${PROJECT_VERSION})\n"
  "libmodelinfo ${PROJECT_VERSION_MAJOR} libmodelinfo0 (>= ${PROJECT_VERSION})\n"
  "libmodelinfo_c ${PROJECT_VERSION_MAJOR} libmodelinfo0 (>= ${PROJECT_VERSION})\n")
file(WRITE ${PROJECT_BINARY_DIR}/debian-control/triggers "activate-noawait ldconfig\n")
# The symbols file: every export of the three libraries by its version node,
# each there since this release (the first with these SONAMEs and nodes).
file(WRITE ${PROJECT_BINARY_DIR}/debian-control/symbols
  "libhostwin.so.0 libmodelinfo0 #MINVER#\n"
  "* Build-Depends-Package: libmodelinfo-dev\n"
  " (symver)HOSTWIN_0 ${PROJECT_VERSION}\n"
  "libmodelinfo.so.0 libmodelinfo0 #MINVER#\n"
  "* Build-Depends-Package: libmodelinfo-dev\n"
  " (symver)MODELINFO_0 ${PROJECT_VERSION}\n"
  "libmodelinfo_c.so.0 libmodelinfo0 #MINVER#\n"
  "* Build-Depends-Package: libmodelinfo-dev\n"
  " (symver)MODELINFO_C_0 ${PROJECT_VERSION}\n")
# postinst and postrm (cmake/debian/): the store's folder opened to every
# reader, and the store removed on purge. With them CPack writes no scripts
# of its own, whose ldconfig call the trigger does once per dpkg run.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-control/triggers
  ${PROJECT_BINARY_DIR}/debian-control/shlibs ${PROJECT_BINARY_DIR}/debian-control/symbols ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
  ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
# Each description: the synopsis, the paragraph all four share, and what this
# package holds.
set(_about "modelinfo identifies which hardware configuration a computer is and reads
the integer settings a JSON configuration file holds for it, for C++
(libmodelinfo.so.0) and, through its C interface (libmodelinfo_c.so.0), for
C and every language that calls C.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "hardware configuration identity and per-model settings
${_about}
This package holds the shared library, the shared library of the C
interface and their platform layer libhostwin, and the folder of the
identity store, /var/lib/modelinfo.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmodelinfo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE amd64)
# The exports exchange nlohmann::json values of exactly this release.
# The reference's pages use Debian's jQuery.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "nlohmann-json3-dev (>= ${MODELINFO_JSON_VERSION}), nlohmann-json3-dev (<< ${_json_next}~), libjs-jquery")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "hardware configuration identity and per-model settings (development files)
${_about}
This package holds the C++ header modelinfo.h, the C header modelinfo_c.h,
the CMake packages and pkg-config files of both libraries, the reference
of their functions and example applications.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME modelinfo-tools)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "hardware configuration identity and per-model settings (tool)
${_about}
This package holds the command-line tool modelinfo.")
set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME modelinfo-dbg)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "hardware configuration identity and per-model settings (debug information)
${_about}
This package holds the debug information of the libraries and the tool.")

if(MODELINFO_DEBIAN_PACKAGES)
  # Each package's /usr/share/doc/<package>/ with its copyright file (the
  # project's licence and the third-party notices) and changelog.gz.
  set(_debian_docs ${PROJECT_BINARY_DIR}/debian-docs)
  file(MAKE_DIRECTORY ${_debian_docs})
  set(_copyright "${PROJECT_BINARY_DIR}/debian-docs/copyright")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _text)
  file(WRITE ${_copyright} "modelinfo ${PROJECT_VERSION}\n\n${_text}\n"
    "Third-party works\n\n"
    "These works of others are compiled into modelinfo's binaries or shipped with\n"
    "them. Each one's copyright and licence text follows in this file, under the\n"
    "name given as \"text\".\n\n${_notices_text}")
  foreach(file IN LISTS _notices_files)
    get_filename_component(_name ${file} NAME)
    file(READ ${file} _text)
    file(APPEND ${_copyright} "----------------------------------------------------------------------\n"
      "${_name}\n\n${_text}\n")
  endforeach()
  # The project's changelog as the upstream one, and the packaging's own in
  # Debian's format, dated by SOURCE_DATE_EPOCH when set.
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${_debian_docs}/changelog.Debian
    "modelinfo (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
    "  * Packages of modelinfo ${PROJECT_VERSION}, made by CPack (scripts/package).\n\n"
    " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${_date}\n")
  set(_changelogs ${_debian_docs}/changelog.gz ${_debian_docs}/changelog.Debian.gz)
  add_custom_command(OUTPUT ${_changelogs}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${_debian_docs}/changelog.gz
    COMMAND gzip -9 -n -c ${_debian_docs}/changelog.Debian > ${_debian_docs}/changelog.Debian.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${_debian_docs}/changelog.Debian VERBATIM)
  add_custom_target(modelinfo_debian_changelog ALL DEPENDS ${_changelogs})
  foreach(component IN ITEMS development tool debug)
    string(TOUPPER ${component} _upper)
    install(FILES ${_copyright} ${_changelogs}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${_upper}_PACKAGE_NAME} COMPONENT ${component})
  endforeach()
  # The runtime's doc folder is the project's (CMAKE_INSTALL_DOCDIR).
  install(FILES ${_copyright} ${_changelogs} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
  # The folder of the host layer's default store, /var/lib/modelinfo/registry:
  # the root writes it, every user reads it (postrm removes the store on purge).
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian-state/modelinfo)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/debian-state/modelinfo DESTINATION ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    COMPONENT runtime)
endif()

include(CPack)
