# The C interface's part of the install tree and its packages: modelinfo_c
# (runtime), its header, its CMake package (find_package(modelinfo_c) gives
# modelinfo::modelinfo_c) and on the host its pkg-config file (development).
# Included by install.cmake, after GNUInstallDirs and modelinfo_install_package.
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
  # MSVC and clang-cl programs link modelinfo_c.lib (made from modelinfo_c.def).
  install(FILES ${MODELINFO_C_DEF} ${MODELINFO_C_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
else()
  modelinfo_install_split_debug(modelinfo_c ${CMAKE_INSTALL_LIBDIR} runtime)
endif()

modelinfo_install_package(modelinfo_c)
