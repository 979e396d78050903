# Writes modelinfo(1) from the tool's own help: help2man makes the page from
# `modelinfo --help` and `--version`, and each command's help becomes a part
# of a COMMANDS section, so the page says what --help says and nothing else.
# Beside it OUTPUT.gz, compressed as manual pages are installed (gzip -9n:
# no name or time stamp in it, so the same page gives the same bytes).
# LIBRARY_PATH is where the tool's libraries lie in the build: a build linked
# with the installed run path (MODELINFO_REPRODUCIBLE) finds them only so.
#   cmake -DTOOL=... -DHELP2MAN=... -DLIBRARY_PATH=... -DOUTPUT=modelinfo.1 -P man_page.cmake
if(LIBRARY_PATH)
  set(ENV{LD_LIBRARY_PATH} "${LIBRARY_PATH}")
endif()
set(commands identify get-int read-json check explain capture wmi "reg read" "reg write" "reg list" identity
  "identity clear")
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  separate_arguments(words UNIX_COMMAND "${command}")
  execute_process(COMMAND ${TOOL} ${words} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "modelinfo ${command} --help failed: ${status}")
  endif()
  # As roff: backslashes escaped, a line that starts with a control character kept as text.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include ".SS \"modelinfo ${command}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[SEE ALSO]\ndmidecode(8)\n")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(WRITE ${folder}/modelinfo.h2m "${include}")
execute_process(COMMAND ${HELP2MAN} --no-info --section=1
    "--name=identify this computer's configuration, check configurations against boards"
    --include=${folder}/modelinfo.h2m --output=${OUTPUT} ${TOOL}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status}): ${errors}")
endif()
execute_process(COMMAND gzip -9nkf ${OUTPUT} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT} failed (${status}): ${errors}")
endif()
