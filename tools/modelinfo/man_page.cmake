# Writes modelinfo(1) from the tool's own help: help2man makes the page from
# `modelinfo --help` and `--version`, and each command's help (every command
# and subcommand the help lists) becomes a part of a COMMANDS section, in
# paragraphs that man fills, so the page says what --help says and nothing
# else.
# Beside it OUTPUT.gz, compressed as manual pages are installed (gzip -9n:
# no name or time stamp in it, so the same page gives the same bytes).
# LIBRARY_PATH is where the tool's libraries lie in the build: a build linked
# with the installed run path (MODELINFO_REPRODUCIBLE) finds them only so.
#   cmake -DTOOL=... -DHELP2MAN=... -DLIBRARY_PATH=... -DOUTPUT=modelinfo.1 -P man_page.cmake
if(LIBRARY_PATH)
  set(ENV{LD_LIBRARY_PATH} "${LIBRARY_PATH}")
endif()
# The commands and their subcommands, as the tool's own help lists them.
include(${CMAKE_CURRENT_LIST_DIR}/help_commands.cmake)
set(commands "")
listed_commands(top)
foreach(command IN LISTS top)
  list(APPEND commands "${command}")
  listed_commands(subcommands ${command})
  foreach(subcommand IN LISTS subcommands)
    list(APPEND commands "${command} ${subcommand}")
  endforeach()
endforeach()

# as_roff(TEXT OUT): a command's help as a part of the page that man fills:
# prose joined into paragraphs, each option, positional, subcommand and
# setting a tagged paragraph, the usage line and headings in bold.
function(as_roff text out)
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  # As roff: backslashes and minus signs escaped.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff ".PP\n")
  set(listing FALSE)  # inside a list of options, settings or subcommands
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *$")
      set(listing FALSE)
      string(APPEND roff ".PP\n")
    elseif(line MATCHES "^Usage: (.*)$")
      string(APPEND roff ".PP\n\\fBUsage:\\fR ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^([A-Z][A-Za-z ]*): *$")
      set(listing TRUE)
      string(APPEND roff ".PP\n\\fB${CMAKE_MATCH_1}:\\fR\n")
    elseif(listing AND line MATCHES "^  ([^ ].*[^ ])   *([^ ].*)$")
      string(APPEND roff ".TP\n\\fB${CMAKE_MATCH_1}\\fR\n${CMAKE_MATCH_2}\n")
    elseif(listing AND line MATCHES "^  ([^ ].*)$")
      string(APPEND roff ".TP\n\\fB${CMAKE_MATCH_1}\\fR\n")
    else()
      string(STRIP "${line}" line)
      if(NOT listing AND line MATCHES "^[A-Z][a-z ]*: ")
        string(APPEND roff ".PP\n")  # "Exit codes: ...", a part of its own
      endif()
      # A line that starts with a control character is kept as text.
      string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
      string(APPEND roff "${line}\n")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" roff "${roff}")
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

set(include "[COMMANDS]\n.nh\n")  # no word broken at the line end
foreach(command IN LISTS commands)
  separate_arguments(words UNIX_COMMAND "${command}")
  execute_process(COMMAND ${TOOL} ${words} --help RESULT_VARIABLE status OUTPUT_VARIABLE help)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "modelinfo ${command} --help failed: ${status}")
  endif()
  as_roff("${help}" part)
  string(APPEND include ".SS \"modelinfo ${command}\"\n${part}")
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
  modelinfo capture \-\-output captures/$(hostname).json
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
