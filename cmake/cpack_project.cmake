# Read by CPack for each package it makes: which components an archive holds,
# chosen with cpack -D MODELINFO_ARCHIVE=sdk|tool|debug (sdk when not given).
# An archive installs just those components, under one top folder named as
# the archive.
if(CPACK_GENERATOR MATCHES "^(ZIP|TGZ)$")
  if(MODELINFO_ARCHIVE STREQUAL "tool")
    set(_components runtime tool)
    set(CPACK_PACKAGE_FILE_NAME "modelinfo-tool-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
  elseif(MODELINFO_ARCHIVE STREQUAL "debug")
    set(_components debug)
    set(CPACK_PACKAGE_FILE_NAME "modelinfo-debug-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
  elseif(NOT MODELINFO_ARCHIVE OR MODELINFO_ARCHIVE STREQUAL "sdk")
    set(_components runtime development)
    set(CPACK_PACKAGE_FILE_NAME "modelinfo-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
  else()
    message(FATAL_ERROR "MODELINFO_ARCHIVE is sdk, tool or debug, not '${MODELINFO_ARCHIVE}'")
  endif()
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
  foreach(_component IN LISTS _components)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_MODELINFO_BUILD_DIR}" modelinfo ${_component} /)
  endforeach()
endif()

# Each Debian package's description starts with a synopsis of its own, which
# CPack would otherwise put after the project's.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
