# Every command the tool has is where a technician looks for it: completion
# offers it, the man page and docs/tool.md name it. The commands come from the
# tool's own help (and the subcommands from each command's), so a command
# added to all three passes and one left out of any fails. BUILD is the build
# folder, WORK a scratch folder, SOURCE the project's folder.
cmake_policy(SET CMP0057 NEW)
file(REMOVE_RECURSE ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component tool
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component tool failed: ${errors}")
endif()
set(tool ${BUILD}/bin/modelinfo)
set(completion ${WORK}/prefix/share/bash-completion/completions/modelinfo)
set(bash_completion /usr/share/bash-completion/bash_completion)
if(NOT EXISTS ${bash_completion})
  message(FATAL_ERROR "bash-completion is not installed (${bash_completion})")
endif()
find_program(MAN man REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=200 ${MAN} -l ${WORK}/prefix/share/man/man1/modelinfo.1.gz
  RESULT_VARIABLE status OUTPUT_VARIABLE man_page ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "man -l: exit ${status}: ${errors}")
endif()
file(READ ${SOURCE}/docs/tool.md docs)

# The names the help of `modelinfo WORDS...` lists under "Subcommands:".
set(TOOL ${tool})
include(${SOURCE}/tools/modelinfo/help_commands.cmake)

# What completing the empty word after WORDS offers.
function(completions out)
  list(JOIN ARGN " " words)
  file(WRITE ${WORK}/complete.sh "PATH=${BUILD}/bin:$PATH\nsource ${bash_completion}\nsource ${completion}\n"
    "COMP_WORDS=(modelinfo ${words} ''); COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)); COMP_LINE='modelinfo ${words} '; "
    "COMP_POINT=\${#COMP_LINE}\n_modelinfo modelinfo '' \"\${COMP_WORDS[COMP_CWORD-1]}\"\n"
    "printf '%s\\n' \"\${COMPREPLY[@]}\"\n")
  execute_process(COMMAND bash --norc --noprofile ${WORK}/complete.sh RESULT_VARIABLE status OUTPUT_VARIABLE offered)
  string(REPLACE "\n" ";" offered "${offered}")
  set(${out} ${offered} PARENT_SCOPE)
endfunction()

listed_commands(commands)
list(LENGTH commands count)
if(count LESS 2)
  message(FATAL_ERROR "modelinfo --help lists no commands: [${commands}]")
endif()
set(missing "")
completions(top)
foreach(command IN LISTS commands)
  set(lines "modelinfo ${command}")
  listed_commands(subcommands ${command})
  if(subcommands)
    completions(offered ${command})
    foreach(subcommand IN LISTS subcommands)
      list(APPEND lines "modelinfo ${command} ${subcommand}")
      if(NOT subcommand IN_LIST offered)
        list(APPEND missing "completion of 'modelinfo ${command} ' lacks ${subcommand}")
      endif()
    endforeach()
  endif()
  if(NOT command IN_LIST top)
    list(APPEND missing "completion of 'modelinfo ' lacks ${command}")
  endif()
  foreach(line IN LISTS lines)
    string(FIND "${man_page}" "${line}" at)
    if(at LESS 0)
      list(APPEND missing "the man page lacks '${line}'")
    endif()
    string(FIND "${docs}" "\n${line}" at)
    if(at LESS 0)
      list(APPEND missing "docs/tool.md lists no '${line}'")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "commands missing where a technician looks:\n  ${missing}")
endif()
