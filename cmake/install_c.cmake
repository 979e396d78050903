# The C interface's part of the install tree and its packages: modelinfo_c
# (runtime), its header, its CMake package (find_package(modelinfo_c) gives
# modelinfo::modelinfo_c) and on the host its pkg-config file (development).
# Included by install.cmake, after GNUInstallDirs and CMakePackageConfigHelpers.
set(MODELINFO_C_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/modelinfo_c)

install(FILES include/modelinfo_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS modelinfo_c EXPORT modelinfo_cTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(NOT WIN32 AND MODELINFO_INSTALL_RPATH)
  # Finds libhostwin.so.0 beside itself, as libmodelinfo.so does.
  set_target_properties(modelinfo_c PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
if(WIN32)
  modelinfo_install_split_debug(modelinfo_c ${CMAKE_INSTALL_BINDIR} runtime)
else()
  modelinfo_install_split_debug(modelinfo_c ${CMAKE_INSTALL_LIBDIR} runtime)
endif()

install(EXPORT modelinfo_cTargets NAMESPACE modelinfo:: DESTINATION ${MODELINFO_C_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/modelinfo_cConfig.cmake.in ${PROJECT_BINARY_DIR}/modelinfo_cConfig.cmake
  INSTALL_DESTINATION ${MODELINFO_C_CMAKE_DIR} NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/modelinfo_cConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/modelinfo_cConfig.cmake ${PROJECT_BINARY_DIR}/modelinfo_cConfigVersion.cmake
  DESTINATION ${MODELINFO_C_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # Relocatable, as modelinfo.pc: the prefix from the file's own place.
  set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH _pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${_pc_dir} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
  set(MODELINFO_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
  configure_file(cmake/modelinfo_c.pc.in ${PROJECT_BINARY_DIR}/modelinfo_c.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/modelinfo_c.pc DESTINATION ${_pc_dir} COMPONENT development)
endif()
