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
set(commands identify get-int read-json check explain capture wmi "reg read" "reg write" "reg list"
  "reg export" "reg import" identity
  "identity clear")
# wrap_help(TEXT OUT): TEXT with each line longer than 72 columns broken at
# blanks, so that the page fits 80 columns with man's indentation; a
# continuation lines up under the description of an option (after its run of
# two or more blanks), else under the line's own indentation.
function(wrap_help text out)
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(wrapped "")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" length)
    if(length LESS_EQUAL 72)
      string(APPEND wrapped "${line}\n")
      continue()
    endif()
    string(REGEX MATCH "^ *[^ ]+( [^ ]+)*  +" head "${line}")
    if(NOT head)
      set(head "")
      if(line MATCHES "^( +)")
        set(head "${CMAKE_MATCH_1}")
      endif()
    endif()
    string(LENGTH "${head}" indent)
    string(SUBSTRING "${line}" ${indent} -1 rest)
    string(REPEAT " " ${indent} pad)
    string(REPLACE " " ";" words "${rest}")
    set(current "${head}")
    set(fresh TRUE)  # nothing after the indentation yet
    foreach(word IN LISTS words)
      string(LENGTH "${current} ${word}" next)
      if(NOT fresh AND next GREATER 72)
        string(APPEND wrapped "${current}\n")
        set(current "${pad}")
        set(fresh TRUE)
      endif()
      if(fresh)
        string(APPEND current "${word}")
      else()
        string(APPEND current " ${word}")
      endif()
      set(fresh FALSE)
    endforeach()
    string(APPEND wrapped "${current}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" wrapped "${wrapped}")
  string(REPLACE "${semicolon}" ";" wrapped "${wrapped}")
  set(${out} "${wrapped}" PARENT_SCOPE)
endfunction()

set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  separate_arguments(words UNIX_COMMAND "${command}")
  execute_process(COMMAND ${TOOL} ${words} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "modelinfo ${command} --help failed: ${status}")
  endif()
  wrap_help("${help}" help)
  # As roff: backslashes escaped, a line that starts with a control character kept as text.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include ".SS \"modelinfo ${command}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include [=[
[EXIT STATUS]
.TP
.B 0
done (check: clean, every board passes)
.TP
.B 1
the operation failed, or check found something (a finding, a board that
fails or depends on the code page, nothing to check)
.TP
.B 2
bad usage
.TP
.B 3
get-int found no integer setting for this computer
.PP
Under \-\-json a failure is one {"error": {...}} object on standard
output, with the same exit code.
[ENVIRONMENT]
The MODELINFO_ settings are read on Linux (the host layer) only.
.TP
.B NO_COLOR
set: no colour, even on a terminal
[FILES]
.TP
.I /var/lib/modelinfo/registry
the identity store on Linux, HKEY_LOCAL_MACHINE\eSOFTWARE\eORVA on Windows
.TP
.I /sys/firmware/dmi/tables/DMI
this machine's SMBIOS table on Linux (else /sys/class/dmi/id)
[EXAMPLES]
Capture each machine, check the configuration, then the fleet against it:
.PP
.nf
  modelinfo capture > captures/$(hostname).json
  sudo dmidecode \-\-dump\-bin captures/$(hostname).bin
  modelinfo check config.json
  modelinfo check config.json \-\-boards captures \e
      \-\-require PanelBrightness,FanCurve \-\-codepage 1252
.fi
.PP
The first check must say "clean"; the fleet check must exit 0 and say
"fail 0, depends 0". When one machine gets unexpected settings:
.PP
.nf
  modelinfo explain \-\-dry\-run
  modelinfo identity
  modelinfo identify \-\-refresh
.fi
.PP
Back the store up, and restore it (never copy a file over a store in use):
.PP
.nf
  sudo modelinfo reg export /root/registry\-backup.reg
  sudo modelinfo reg import /root/registry\-backup.reg
.fi
[SEE ALSO]
dmidecode(8)
]=])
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
