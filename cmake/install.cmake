# What `cmake --install` puts in place, in four components, and the packages
# CPack makes of them (scripts/package):
#   runtime      the library (with libhostwin.so.0, its private dependency, on
#                the host; with the MinGW run-time DLLs beside it on Windows)
#                and the licence texts that must accompany it
#   development  headers, import library, CMake and pkg-config files,
#                examples/; on Windows also the nlohmann/json headers and CMake
#                package the library was built with and a MinGW toolchain file
#   tool         the command-line tool
#   debug        the debug information of every binary
# Another installed file joins one of them with COMPONENT runtime|development|
# tool|debug on its install() rule, anywhere in the project (the install
# folders of GNUInstallDirs and MODELINFO_INSTALL are set before any
# subdirectory, by cmake/install_dirs.cmake); a binary's debug file follows
# it with modelinfo_install_split_debug() (cmake/install_dirs.cmake).
if(NOT MODELINFO_INSTALL)
  return()
endif()
include(CMakePackageConfigHelpers)

# modelinfo_install_package(NAME): the package an application finds NAME by,
# in the development component: find_package(NAME) through the NAMETargets
# export, cmake/NAMEConfig.cmake.in and a version file in lib/cmake/NAME, and
# on the host pkg-config's NAME.pc from cmake/NAME.pc.in, relocatable (its
# prefix is found from the file's own place).
function(modelinfo_install_package name)
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE modelinfo:: DESTINATION ${cmake_dir} COMPONENT development)
  configure_package_config_file(cmake/${name}Config.cmake.in ${PROJECT_BINARY_DIR}/${name}Config.cmake
    INSTALL_DESTINATION ${cmake_dir} NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
  # While the major version is 0 a minor release may break what a program
  # relies on, so the package accepts a request of its own minor only; from
  # 1.0 on, of its major (CHANGELOG.md, "Versions and compatibility").
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(compatibility SameMinorVersion)
  else()
    set(compatibility SameMajorVersion)
  endif()
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${name}ConfigVersion.cmake
    COMPATIBILITY ${compatibility})
  install(FILES ${PROJECT_BINARY_DIR}/${name}Config.cmake ${PROJECT_BINARY_DIR}/${name}ConfigVersion.cmake
    DESTINATION ${cmake_dir} COMPONENT development)
  if(NOT WIN32)
    set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_PREFIX}/${pc_dir} ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(MODELINFO_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
    configure_file(cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${pc_dir} COMPONENT development)
  endif()
endfunction()

set(MODELINFO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/modelinfo)
# The examples: in the Debian package's documentation folder, as Debian's
# policy wants, else share/modelinfo/examples/.
if(MODELINFO_DEBIAN_PACKAGES)
  set(MODELINFO_EXAMPLES_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libmodelinfo-dev/examples)
else()
  set(MODELINFO_EXAMPLES_DIR ${MODELINFO_DATA_DIR}/examples)
endif()

install(FILES include/modelinfo.h include/modelinfo_errors.h include/modelinfo_identity.h
  ${PROJECT_BINARY_DIR}/include/modelinfo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(TARGETS modelinfo EXPORT modelinfoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS modelinfo_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)

if(WIN32)
  modelinfo_install_split_debug(modelinfo ${CMAKE_INSTALL_BINDIR} runtime)
  modelinfo_install_split_debug(modelinfo_tool ${CMAKE_INSTALL_BINDIR} tool)
  # The C++ run-time the DLL's callers share with it, without the debug
  # information Debian's copies carry (libstdc++-6.dll drops from 23 MB to 4).
  # The compiler says where its own copies are, and which import library of
  # its own links each (for the imported targets of modelinfoConfig.cmake).
  set(MODELINFO_RUNTIME_DLL_IMPORTS "")
  foreach(pair IN ITEMS libstdc++-6.dll=libstdc++.dll.a libgcc_s_seh-1.dll=libgcc_s.a
                        libwinpthread-1.dll=libwinpthread.dll.a)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 dll)
    list(GET pair 1 import_library)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
    endif()
    get_filename_component(_path "${_path}" ABSOLUTE)
    install(FILES ${_path} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    install(CODE "${MODELINFO_PE_TIME}
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${dll}\" COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT runtime)
    string(APPEND MODELINFO_RUNTIME_DLL_IMPORTS "  ${dll} ${import_library}\n")
  endforeach()

  # What the ABI pins, so that the archive alone builds an application: the
  # nlohmann/json headers the library was compiled with and their CMake
  # package (Debian's, whose files find the headers three folders up), and a
  # toolchain file that searches the unpacked tree.
  install(DIRECTORY ${_json_headers}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nlohmann COMPONENT development)
  set(_json_package_dir /usr/share/cmake/nlohmann_json)
  file(STRINGS ${_json_package_dir}/nlohmann_jsonConfigVersion.cmake _json_package_version
    REGEX "set\\(PACKAGE_VERSION \"${MODELINFO_JSON_VERSION}\"\\)")
  if(NOT _json_package_version)
    message(FATAL_ERROR "${_json_package_dir} is not the CMake package of nlohmann/json ${MODELINFO_JSON_VERSION}")
  endif()
  install(FILES ${_json_package_dir}/nlohmann_jsonConfig.cmake ${_json_package_dir}/nlohmann_jsonConfigVersion.cmake
    ${_json_package_dir}/nlohmann_jsonTargets.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/cmake/nlohmann_json COMPONENT development)
  file(RELATIVE_PATH MODELINFO_TOOLCHAIN_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${MODELINFO_DATA_DIR} ${CMAKE_INSTALL_PREFIX})
  configure_file(cmake/mingw-w64-x86_64-sdk.cmake.in ${PROJECT_BINARY_DIR}/mingw-w64-x86_64.cmake @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/mingw-w64-x86_64.cmake DESTINATION ${MODELINFO_DATA_DIR} COMPONENT development)
else()
  # hostwin has a SONAME but no link name: applications never link it.
  install(TARGETS hostwin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
  if(MODELINFO_INSTALL_RPATH)
    # The installed library finds libhostwin.so.0 beside it, the tool both in ../lib.
    file(RELATIVE_PATH _bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
      ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(modelinfo PROPERTIES INSTALL_RPATH "$ORIGIN")
    set_target_properties(modelinfo_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
  endif()
  modelinfo_install_split_debug(modelinfo ${CMAKE_INSTALL_LIBDIR} runtime)
  modelinfo_install_split_debug(hostwin ${CMAKE_INSTALL_LIBDIR} runtime)
  modelinfo_install_split_debug(modelinfo_tool ${CMAKE_INSTALL_BINDIR} tool)
endif()

modelinfo_install_package(modelinfo)

# An application to start from, with the boards and configuration it runs on.
install(FILES examples/consumer/CMakeLists.txt examples/consumer/main.cpp
  DESTINATION ${MODELINFO_EXAMPLES_DIR}/consumer COMPONENT development)
install(FILES examples/c/CMakeLists.txt examples/c/main.c DESTINATION ${MODELINFO_EXAMPLES_DIR}/c COMPONENT development)
install(FILES examples/dynamic/CMakeLists.txt examples/dynamic/main.c
  DESTINATION ${MODELINFO_EXAMPLES_DIR}/dynamic COMPONENT development)
install(FILES examples/csharp/Program.cs DESTINATION ${MODELINFO_EXAMPLES_DIR}/csharp COMPONENT development)
install(FILES examples/config.json DESTINATION ${MODELINFO_EXAMPLES_DIR} COMPONENT development)
# The C# binding, compiled into an application's Modelinfo.dll (with its
# dllmap for Mono, Modelinfo.dll.config).
install(FILES bindings/dotnet/NativeMethods.cs bindings/dotnet/ModelInfo.cs bindings/dotnet/Modelinfo.dll.config
  DESTINATION ${MODELINFO_DATA_DIR}/dotnet COMPONENT development)
install(DIRECTORY examples/boards DESTINATION ${MODELINFO_EXAMPLES_DIR} COMPONENT development)

# The project's documents and the notices of every third-party work compiled
# in or shipped, with the binaries they accompany.
install(FILES CHANGELOG.md README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT runtime FILES_MATCHING PATTERN "*.md")
if(NOT MODELINFO_DEBIAN_PACKAGES)
  # (In the Debian packages the licence is each package's copyright file.)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/notices.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/reference.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/packaging.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/install_c.cmake)
