# modelinfo_add_version_resource(TARGET DESCRIPTION): a VERSIONINFO resource
# for the Windows build of TARGET (its file and product version, description
# and original file name), compiled by windres, and the project version as its
# image version. Nothing on the host.
set(MODELINFO_COPYRIGHT "Copyright (c) 2026 the modelinfo authors. MIT License.")

if(WIN32)
  enable_language(RC)
endif()

function(modelinfo_add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(MODELINFO_RC_FILE_TYPE VFT_DLL)
    set(suffix .dll)
  else()
    set(MODELINFO_RC_FILE_TYPE VFT_APP)
    set(suffix .exe)
  endif()
  set(MODELINFO_RC_DESCRIPTION "${description}")
  set(MODELINFO_RC_INTERNAL_NAME "${output_name}")
  set(MODELINFO_RC_FILE_NAME "${output_name}${suffix}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The image version: through VERSION for the DLL. An executable with VERSION
  # would be named modelinfo.exe-0.1.0 with a link to it, and its link rule
  # writes image version 0.0 after the target's link options; a link item
  # comes after both.
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION})
  else()
    target_link_libraries(${target} PRIVATE
      -Wl,--major-image-version,${PROJECT_VERSION_MAJOR},--minor-image-version,${PROJECT_VERSION_MINOR})
  endif()
endfunction()
