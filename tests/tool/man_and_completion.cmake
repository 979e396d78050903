# The tool's man page and bash completion as installed (host): the tool
# component puts both where man and bash-completion look, the page renders
# with every command's help in it, and completion offers the commands, a
# command's options and files. BUILD is the build folder, WORK a scratch
# folder, SOURCE the project's folder.
file(REMOVE_RECURSE ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix --component tool
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --component tool failed: ${errors}")
endif()
set(page ${WORK}/prefix/share/man/man1/modelinfo.1.gz)
set(completion ${WORK}/prefix/share/bash-completion/completions/modelinfo)
foreach(file ${page} ${completion})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "the tool component does not install ${file}")
  endif()
endforeach()

find_program(MAN man REQUIRED)
execute_process(COMMAND ${MAN} -l ${page} RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${page}: exit ${status}, [${warnings}]")
endif()
foreach(part "NAME" "COMMANDS" "modelinfo check" "--boards" "modelinfo reg list" "modelinfo reg import"
    "modelinfo identity clear" "MODELINFO_SMBIOS"
    "Exit codes" "EXIT STATUS" "ENVIRONMENT" "FILES" "EXAMPLES" "--codepage 1252")
  string(FIND "${shown}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the man page lacks [${part}]:\n${shown}")
  endif()
endforeach()

# The commands' part is written for man to fill, not as the help's lines kept.
execute_process(COMMAND gzip -dc ${page} OUTPUT_VARIABLE roff RESULT_VARIABLE status)
string(FIND "${roff}" ".SH COMMANDS" commands_at)
string(FIND "${roff}" ".SH \"EXIT STATUS\"" exit_at)
if(NOT status EQUAL 0 OR commands_at LESS 0 OR exit_at LESS commands_at)
  message(FATAL_ERROR "the man page has no COMMANDS section before EXIT STATUS:\n${roff}")
endif()
math(EXPR commands_length "${exit_at} - ${commands_at}")
string(SUBSTRING "${roff}" ${commands_at} ${commands_length} commands_part)
if(commands_part MATCHES "\n\\.nf\n")
  message(FATAL_ERROR "the man page keeps the help's line breaks (.nf) in COMMANDS:\n${commands_part}")
endif()

# The page fits 80 columns.
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} -l ${page} OUTPUT_VARIABLE shown80)
string(REGEX MATCHALL "[^\n]*\n" page_lines "${shown80}")
foreach(line IN LISTS page_lines)
  string(LENGTH "${line}" width)
  if(width GREATER 81)  # with its line end
    message(FATAL_ERROR "the man page is wider than 80 columns:\n${line}")
  endif()
endforeach()

# WORDS|COMPLETIONS: what completing the last word offers (in order).
set(bash_completion /usr/share/bash-completion/bash_completion)
if(NOT EXISTS ${bash_completion})
  message(FATAL_ERROR "bash-completion is not installed (${bash_completion})")
endif()
file(MAKE_DIRECTORY ${WORK}/files/boards)
file(WRITE ${WORK}/files/backup.reg "")
file(WRITE ${WORK}/files/config.json [=[{"_note": {"x": {"NotAKey": 1}}, "M": {"K": {"PanelBrightness": 1, "PanelContrast": 2}, "L": {"Fan": 3}}}]=])
foreach(case
    "modelinfo ch|check"
    "modelinfo check --bo|--board --boards"
    "modelinfo identity clear Se|SerialNumber"
    "modelinfo reg w|write"
    "modelinfo reg l|list"
    "modelinfo reg e|export"
    "modelinfo reg import ba|backup.reg"
    "modelinfo check con|config.json"
    "modelinfo check config.json --boards bo|boards"
    "modelinfo check config.json --boards boards --require Pa|PanelBrightness PanelContrast"
    "modelinfo check config.json --boards boards --codepage 12|1252"
    "modelinfo check config.json --boards boards --require PanelBrightness,Pa|PanelBrightness,PanelContrast"
    "modelinfo check config.json --boards boards --require Fan,P|Fan,PanelBrightness Fan,PanelContrast"
    "modelinfo read-json config.json /M/K/|/M/K/PanelBrightness /M/K/PanelContrast"
    "modelinfo read-json config.json /M/L|/M/L /M/L/Fan")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 words)
  list(GET case 1 expected)
  file(WRITE ${WORK}/complete.sh "PATH=${BUILD}/bin:$PATH\nsource ${bash_completion}\nsource ${completion}\ncomplete -p modelinfo >/dev/null || exit 9\n"
    "COMP_WORDS=(${words}); COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)); COMP_LINE='${words}'; COMP_POINT=\${#COMP_LINE}\n"
    "_modelinfo modelinfo \"\${COMP_WORDS[COMP_CWORD]}\" \"\${COMP_WORDS[COMP_CWORD-1]}\"\n"
    "printf '%s\\n' \"\${COMPREPLY[*]}\"\n")
  execute_process(COMMAND bash --norc --noprofile ${WORK}/complete.sh WORKING_DIRECTORY ${WORK}/files
    RESULT_VARIABLE status OUTPUT_VARIABLE offered OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT offered STREQUAL expected)
    message(FATAL_ERROR "completing [${words}]: exit ${status}, offered [${offered}], expected [${expected}] ${errors}")
  endif()
endforeach()
