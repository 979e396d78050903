# The notices of every third-party work compiled into the binaries or shipped
# with them: each work's licence and copyright text, copied at build time from
# the Debian package it came from, and THIRD-PARTY-NOTICES naming them all.
# Installed with the runtime component, which every binary comes with.
set(_notices_dir ${PROJECT_BINARY_DIR}/notices)
file(MAKE_DIRECTORY ${_notices_dir})
set(_notices_files "")
set(_notices_text "")

# modelinfo_notice(NAME VERSION LICENCE FILE WHERE SOURCE...): one work, its
# licence text (the SOURCE files, joined) installed as FILE.
function(modelinfo_notice name version licence file where)
  set(text "")
  foreach(source IN LISTS ARGN)
    if(NOT EXISTS ${source})
      message(FATAL_ERROR "the licence text of ${name} is not at ${source}: is its Debian package installed?")
    endif()
    file(READ ${source} part)
    string(APPEND text "${part}")
  endforeach()
  file(WRITE ${_notices_dir}/${file} "${text}")
  set(_notices_files ${_notices_files} ${_notices_dir}/${file} PARENT_SCOPE)
  set(_notices_text "${_notices_text}${name} ${version}\n  licence: ${licence}\n  text: ${file}\n  in: ${where}\n\n"
    PARENT_SCOPE)
endfunction()

file(STRINGS /usr/include/CLI/Version.hpp _cli11_version REGEX "#define CLI11_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _cli11_version "${_cli11_version}")

if(WIN32)
  set(_library_files "modelinfo.dll, modelinfo_c.dll, modelinfo.exe")
  set(_json_where "${_library_files} (compiled in); its headers in include/nlohmann/ and CMake package in share/cmake/nlohmann_json/")
else()
  set(_json_where "libmodelinfo.so.0, libmodelinfo_c.so.0, libhostwin.so.0, modelinfo (compiled in)")
endif()
modelinfo_notice("nlohmann/json" ${MODELINFO_JSON_VERSION} "MIT (Expat)" LICENSE.nlohmann-json "${_json_where}"
  /usr/share/doc/nlohmann-json3-dev/copyright)
if(WIN32)
  set(_cli11_where "modelinfo.exe (compiled in)")
else()
  set(_cli11_where "modelinfo (compiled in)")
endif()
modelinfo_notice(CLI11 ${_cli11_version} "BSD-3-Clause" LICENSE.CLI11 "${_cli11_where}"
  /usr/share/doc/libcli11-dev/copyright)

if(WIN32)
  file(STRINGS /usr/x86_64-w64-mingw32/include/_mingw_mac.h _mingw_version
    REGEX "#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) ")
  string(REGEX REPLACE "[^;]*VERSION_[A-Z]+ +([0-9]+)" "\\1" _mingw_version "${_mingw_version}")
  list(JOIN _mingw_version "." _mingw_version)
  modelinfo_notice("GCC run-time libraries (libstdc++, libgcc)" ${CMAKE_CXX_COMPILER_VERSION}
    "GPL-3.0-or-later WITH GCC-exception-3.1" LICENSE.gcc-runtime
    "bin/libstdc++-6.dll, bin/libgcc_s_seh-1.dll (shipped); linked into modelinfo_c.dll whole; parts of libgcc linked into ${_library_files}"
    /usr/share/doc/gcc-mingw-w64-base/copyright /usr/share/common-licenses/GPL-3)
  modelinfo_notice("MinGW-w64 run-time (winpthreads, CRT)" ${_mingw_version}
    "ZPL-2.1, MIT and others, as the text lists per file" LICENSE.mingw-w64
    "bin/libwinpthread-1.dll (shipped); winpthreads linked into modelinfo_c.dll; start-up code and libmingwex linked into ${_library_files}"
    /usr/share/doc/mingw-w64-x86-64-dev/copyright)
endif()

file(WRITE ${_notices_dir}/THIRD-PARTY-NOTICES
  "Third-party notices of modelinfo ${PROJECT_VERSION}\n\n"
  "These works of others are compiled into modelinfo's binaries or shipped with\n"
  "them. Each one's copyright and licence text is in the file named under\n"
  "\"text\", in this folder.\n\n"
  "${_notices_text}")
set(_notices_all ${_notices_dir}/THIRD-PARTY-NOTICES ${_notices_files})
# The Debian packages carry them in each package's copyright file instead.
if(NOT MODELINFO_DEBIAN_PACKAGES)
  install(FILES ${_notices_all} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
  # The debug archive goes without the runtime: it carries the licence and
  # the notices itself.
  install(FILES ${_notices_all} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debug)
endif()
