# The identity store that cannot be read, on the host (MODELINFO_REGISTRY is
# the host layer's): identity, identify, explain and reg read name the
# store's path and the reason and exit 1, never "(missing)"; under --json the
# error object; an empty MODELINFO_REGISTRY is a usage error. PART is
# "today" for the first rows, "new-store" for the reasons each failure is
# told apart by (a store another user may not read needs root and setpriv,
# else the test says SKIPPED). WORK is a scratch folder, SOURCE the project's
# folder.
include(${CMAKE_CURRENT_LIST_DIR}/run_tool.cmake)
set(TOOL_DIRECTORY ${SOURCE})
if(RUNNER)
  message("SKIPPED: the store's file (MODELINFO_REGISTRY) is the host layer's; Windows keeps the registry itself")
  return()
endif()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/text-file "not a store\n")
set(ENV{MODELINFO_WMI_REPOSITORY} ${SOURCE}/examples/boards/identity.json)

# expect_unreadable(STORE REASON): each command refuses the store, naming
# REASON when one is given.
function(expect_unreadable store reason)
  set(ENV{MODELINFO_REGISTRY} ${store})
  foreach(command "identity" "identify" "explain --dry-run" "explain" "reg read SOFTWARE\\\\ORVA ModelName")
    separate_arguments(words UNIX_COMMAND "${command}")
    run_tool(1 "" ${words})
    if(NOT last_errors MATCHES "cannot read the (identity|registry) store ${store}: ")
      message(FATAL_ERROR "${command} on ${store}: not named as a store that cannot be read: [${last_errors}]")
    endif()
    string(FIND "${last_errors}" ": ${reason} (error " reason_at)
    if(reason AND reason_at EQUAL -1)
      message(FATAL_ERROR "${command} on ${store}: the reason is not \"${reason}\": [${last_errors}]")
    endif()
    run_tool_output(1 ${words} --json)
    json_expect("${last_output}" error kind cannot-read-store)
    json_expect("${last_output}" error file "${store}")
  endforeach()
endfunction()

set(skipped)
if(PART STREQUAL "today")
  expect_unreadable(${WORK}/text-file "it is not a store (another kind of file, or damaged)")
  # Whatever the reason, a folder that does not exist is not an empty store.
  expect_unreadable(${WORK}/no-folder/sub/store "")

  # get-int answers as GetIntJson does, identified anew, and says why.
  set(ENV{MODELINFO_REGISTRY} ${WORK}/text-file)
  run_tool(0 "80\n" get-int PanelBrightness examples/config.json)
  if(NOT last_errors MATCHES "modelinfo get-int: warning: cannot read the identity store ${WORK}/text-file: ")
    message(FATAL_ERROR "get-int on a store it cannot read: no warning [${last_errors}]")
  endif()

  # An empty setting names no store.
  set(ENV{MODELINFO_REGISTRY} "")
  foreach(command identity identify explain "reg read SOFTWARE\\\\ORVA ModelName" "get-int A examples/config.json")
    separate_arguments(words UNIX_COMMAND "${command}")
    run_tool(2 "" ${words})
    if(NOT last_errors MATCHES "MODELINFO_REGISTRY is set but empty")
      message(FATAL_ERROR "${command} with an empty MODELINFO_REGISTRY: [${last_errors}]")
    endif()
  endforeach()
  return()
endif()

# A folder that does not exist, /dev/null, and a store this user may not read.
expect_unreadable(${WORK}/no-folder/sub/store "its folder does not exist")
expect_unreadable(/dev/null "its path names no regular file (a folder, a device, a FIFO or a socket)")
find_program(SETPRIV setpriv)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(SETPRIV AND uid EQUAL 0)
  set(store ${WORK}/private/store)
  file(REMOVE_RECURSE ${WORK}/private)
  file(MAKE_DIRECTORY ${WORK}/private)
  set(ENV{MODELINFO_REGISTRY} ${store})
  run_tool(0 "" reg write "SOFTWARE\\ORVA" ModelName --sz PRIVATE)
  file(GLOB made ${WORK}/private/*)
  file(CHMOD ${made} PERMISSIONS OWNER_READ OWNER_WRITE)
  file(CHMOD ${WORK}/private PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  set(RUNNER ${SETPRIV} --reuid=65534 --regid=65534 --clear-groups)
  expect_unreadable(${store} "no permission to read it")
  set(RUNNER)
else()
  set(skipped "a store this user may not read needs root and setpriv")
endif()

# A write the store refuses for a file beside it names that file: here a
# folder where the next file goes, which a writer never follows or removes.
file(REMOVE_RECURSE ${WORK}/planted)
file(MAKE_DIRECTORY ${WORK}/planted/store.new)
set(ENV{MODELINFO_REGISTRY} ${WORK}/planted/store)
run_tool(1 "" reg write "SOFTWARE\\ORVA" ModelName --sz PLANTED)
if(NOT last_errors MATCHES "${WORK}/planted/store.new is not a file of the store's writers")
  message(FATAL_ERROR "reg write beside a planted next file: the file is not named [${last_errors}]")
endif()

# check --this-computer warns about a store in a folder other users may
# write, and not about one in a folder only its owner writes.
foreach(mode shared own)
  file(REMOVE_RECURSE ${WORK}/${mode})
  file(MAKE_DIRECTORY ${WORK}/${mode})
  if(mode STREQUAL "shared")
    file(CHMOD ${WORK}/${mode} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE
      GROUP_EXECUTE WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  endif()
  set(ENV{MODELINFO_REGISTRY} ${WORK}/${mode}/store)
  run_tool_output(0 check examples/config.json --this-computer)
  string(FIND "${last_errors}" "warning: the identity store's folder ${WORK}/${mode} (mode 0777) may be written"
    warned)
  if(mode STREQUAL "shared" AND warned EQUAL -1)
    message(FATAL_ERROR "check --this-computer with the store in a folder all may write: no warning [${last_errors}]")
  elseif(mode STREQUAL "own" AND NOT last_errors STREQUAL "")
    message(FATAL_ERROR "check --this-computer with the store in a folder of its own: [${last_errors}]")
  endif()
endforeach()

# A command that only reads never creates the store it finds missing.
set(ENV{MODELINFO_REGISTRY} ${WORK}/never-made)
file(REMOVE ${WORK}/never-made ${WORK}/never-made.lock ${WORK}/never-made.new)
run_tool_expecting(0 identity_nothing_stored.txt identity)
file(GLOB made ${WORK}/never-made*)
if(made)
  message(FATAL_ERROR "identity created the store it only reads: ${made}")
endif()

if(skipped)
  message("SKIPPED: ${skipped}")
endif()
