# What `cmake --install` puts in place, and the archives CPack makes of it:
# the headers, the library (with libhostwin.so, its private dependency, on the
# host; with the MinGW run-time DLLs beside it on Windows), the tool, and the
# CMake package (with modelinfo.pc on the host) that applications find it by.
option(MODELINFO_INSTALL "Install rules and packaging" ${PROJECT_IS_TOP_LEVEL})
if(NOT MODELINFO_INSTALL)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MODELINFO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/modelinfo)

install(FILES include/modelinfo.h include/modelinfo_errors.h ${PROJECT_BINARY_DIR}/include/modelinfo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(TARGETS modelinfo EXPORT modelinfoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS modelinfo_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Installed binaries drop their debug information into a file beside them,
# linked back by a .gnu_debuglink section, so debuggers still find it.
function(modelinfo_install_split_debug target destination)
  install(CODE "
    set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    message(STATUS \"Splitting debug information: \${_file}.debug\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${_file}\" \"\${_file}.debug\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --strip-unneeded \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=\${_file}.debug\" \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
  ")
endfunction()

if(WIN32)
  modelinfo_install_split_debug(modelinfo ${CMAKE_INSTALL_BINDIR})
  modelinfo_install_split_debug(modelinfo_tool ${CMAKE_INSTALL_BINDIR})
  # The C++ run-time the DLL's callers share with it, without the debug
  # information Debian's copies carry (libstdc++-6.dll drops from 23 MB to 4).
  # The compiler says where its own copies are.
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
    endif()
    get_filename_component(_path "${_path}" ABSOLUTE)
    install(FILES ${_path} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${dll}\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
else()
  # The installed library finds libhostwin.so beside it, the tool both in ../lib.
  file(RELATIVE_PATH _bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(modelinfo PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(modelinfo_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
  install(TARGETS hostwin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  modelinfo_install_split_debug(modelinfo ${CMAKE_INSTALL_LIBDIR})
  modelinfo_install_split_debug(hostwin ${CMAKE_INSTALL_LIBDIR})
  modelinfo_install_split_debug(modelinfo_tool ${CMAKE_INSTALL_BINDIR})

  # pkg-config, relocatable: the prefix is found from the file's own place.
  set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH _pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${_pc_dir} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
  set(MODELINFO_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  configure_file(cmake/modelinfo.pc.in ${PROJECT_BINARY_DIR}/modelinfo.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/modelinfo.pc DESTINATION ${_pc_dir})
endif()

install(EXPORT modelinfoTargets NAMESPACE modelinfo:: DESTINATION ${MODELINFO_CMAKE_DIR})
configure_package_config_file(cmake/modelinfoConfig.cmake.in ${PROJECT_BINARY_DIR}/modelinfoConfig.cmake
  INSTALL_DESTINATION ${MODELINFO_CMAKE_DIR} NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/modelinfoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/modelinfoConfig.cmake ${PROJECT_BINARY_DIR}/modelinfoConfigVersion.cmake
  DESTINATION ${MODELINFO_CMAKE_DIR})

install(FILES LICENSE CHANGELOG.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${CMAKE_CURRENT_LIST_DIR}/install_c.cmake)

# scripts/package: one archive of the install tree per build.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-x86_64)
endif()
set(CPACK_PACKAGE_NAME modelinfo)
set(CPACK_PACKAGE_VENDOR "the modelinfo authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME modelinfo-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
