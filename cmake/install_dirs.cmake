# Whether this build installs, and where: read before any subdirectory, so
# that every install() rule of the project uses the same folders, options
# and debug-file splitting (GNUInstallDirs, modelinfo_install_split_debug),
# and the components of cmake/install.cmake.
option(MODELINFO_INSTALL "Install rules and packaging" ${PROJECT_IS_TOP_LEVEL})
# The Debian packages install into /usr as a distribution's do: the loader's
# own path, debug files by build ID, each package's copyright file.
option(MODELINFO_DEBIAN_PACKAGES "Install for the Debian packages (configure with CMAKE_INSTALL_PREFIX=/usr)" OFF)
if(MODELINFO_DEBIAN_PACKAGES)
  set(CMAKE_INSTALL_DOCDIR share/doc/libmodelinfo0 CACHE PATH "")
endif()
include(GNUInstallDirs)

if(MODELINFO_DEBIAN_PACKAGES)
  set(_rpath_default OFF)
  set(_debug_layout_default build-id)
else()
  set(_rpath_default ON)
  set(_debug_layout_default beside)
endif()
# $ORIGIN run paths make an unpacked tree work wherever it lies; a system
# install puts everything on the loader's own path.
option(MODELINFO_INSTALL_RPATH "Installed binaries find the project's shared libraries through \$ORIGIN" ${_rpath_default})
# beside: a .debug file next to each binary (the archives); build-id: under
# <prefix>/lib/debug/.build-id/, where gdb looks for a system install's.
set(MODELINFO_DEBUG_LAYOUT ${_debug_layout_default} CACHE STRING "Where installed debug information goes: beside or build-id")
set_property(CACHE MODELINFO_DEBUG_LAYOUT PROPERTY STRINGS beside build-id)

# objcopy and strip stamp a PE file they write with SOURCE_DATE_EPOCH, else
# with the time they run: the link's 0 (--no-insert-timestamp) unless a
# packaging run gives the last commit's time.
set(MODELINFO_PE_TIME "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} 0)
  endif()")

# An ELF binary installed goes without the compilers' .comment and the .note
# section, as Debian's packages do (the build ID's note stays).
if(WIN32)
  set(MODELINFO_STRIP_SECTIONS "")
else()
  set(MODELINFO_STRIP_SECTIONS "--remove-section=.comment --remove-section=.note")
endif()

# modelinfo_install_split_debug(TARGET DESTINATION COMPONENT): the installed
# binary (in COMPONENT) loses its debug information and links to a debug file
# by .gnu_debuglink; the debug file, made from the built binary the same way
# each time, is installed in the debug component. Either installs alone.
function(modelinfo_install_split_debug target destination component)
  set(debug_file ${PROJECT_BINARY_DIR}/debug-info/$<TARGET_FILE_NAME:${target}>.debug)
  set(make_debug_file "${MODELINFO_PE_TIME}
    file(MAKE_DIRECTORY \"${PROJECT_BINARY_DIR}/debug-info\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"$<TARGET_FILE:${target}>\" \"${debug_file}\"
      COMMAND_ERROR_IS_FATAL ANY)")
  install(CODE "${make_debug_file}
    set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --strip-unneeded ${MODELINFO_STRIP_SECTIONS} \"\${_file}\"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=${debug_file}\" \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
  " COMPONENT ${component})
  if(MODELINFO_DEBUG_LAYOUT STREQUAL "build-id")
    install(CODE "${make_debug_file}
      # A program's debug file keeps the interpreter's header without its
      # bytes, which readelf names on its standard error, harmlessly: that
      # text is shown only when the build ID is not found.
      execute_process(COMMAND \"${CMAKE_READELF}\" -n \"${debug_file}\" OUTPUT_VARIABLE _notes ERROR_VARIABLE _complaints
        COMMAND_ERROR_IS_FATAL ANY)
      if(NOT _notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
        message(FATAL_ERROR \"${debug_file} has no build ID \${_complaints}\")
      endif()
      file(INSTALL \"${debug_file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\"
        RENAME \"\${CMAKE_MATCH_2}.debug\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    " COMPONENT debug)
  else()
    install(CODE "${make_debug_file}
      file(INSTALL \"${debug_file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\"
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    " COMPONENT debug)
  endif()
endfunction()

