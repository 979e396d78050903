# Windows build: the Wine runner for tests and tools, and the MinGW run-time
# DLLs copied beside the programs.
set(MODELINFO_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# More prefixes beside it (wine-prefix-1 ...), each for one test at a time that
# changes the prefix's registry.
set(MODELINFO_WINE_PREFIX_COPIES 3 CACHE STRING "Wine prefixes for tests that change the registry, one test each at a time")
list(JOIN MODELINFO_MINGW_RUNTIME_DIRS ";" MODELINFO_WINEPATH)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(MODELINFO_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
function(modelinfo_copy_runtime_dlls)
  foreach(dll IN LISTS MODELINFO_RUNTIME_DLLS)
    find_file(_path_${dll} ${dll} PATHS ${MODELINFO_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY ${_path_${dll}} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endforeach()
endfunction()
