# Makes a manual page from a program's own --help, so the page cannot drift
# from the program. Run at build time with cmake -P:
#
#   -DPROGRAM=<executable> -DNAME=<page name> -DVERSION=<x.y.z>
#   -DSUMMARY=<one line for NAME> -DOUT=<file.1>
#   -DSEE_ALSO=<a(1),b(1)>   the pages named under SEE ALSO
#   -DCOMMANDS=ON             also each command's "COMMAND --help" (selvane-cli),
#                             the commands read from the "Commands:" section
#
# The help is set as it is printed (no filling), with roff's special
# characters escaped. No date goes in, so the page is the same on every build.

foreach(var PROGRAM NAME VERSION SUMMARY OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: ${var} is not set")
  endif()
endforeach()

# A private home: the programs read their settings file at start.
set(ENV{HOME} "${CMAKE_CURRENT_BINARY_DIR}")

function(help_of out)
  execute_process(COMMAND "${PROGRAM}" ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ManPage.cmake: ${PROGRAM} ${ARGN} --help failed (${rc}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as a no-fill block: a backslash is written \e, a minus \-, and a
# line that would start with a control character is protected with \&.
function(roff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  set(${out} ".nf${text}\n.fi\n" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
string(REPLACE "-" "\\-" name_roff "${NAME}")
string(REPLACE "-" "\\-" summary_roff "${SUMMARY}")
set(page ".TH ${title} 1 \"\" \"Selvane ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${name_roff} \\- ${summary_roff}\n")

help_of(help)
roff_block(block "${help}")
string(APPEND page ".SH DESCRIPTION\n${block}")

if(COMMANDS)
  # The command names: the first word of each synopsis line under "Commands:"
  # (two blanks, then the synopsis; the summary lines are indented deeper).
  string(REGEX MATCH "\nCommands:\n.*" section "${help}")
  string(REGEX MATCHALL "\n  [a-z][a-z-]*" found "${section}")
  set(names)
  foreach(name IN LISTS found)
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  if(NOT names)
    message(FATAL_ERROR "ManPage.cmake: no commands found in the help of ${PROGRAM}")
  endif()
  string(APPEND page ".SH COMMANDS\n")
  foreach(command IN LISTS names)
    help_of(command_help ${command})
    roff_block(block "${command_help}")
    string(REPLACE "-" "\\-" command_roff "${command}")
    string(APPEND page ".SS ${command_roff}\n${block}")
  endforeach()
endif()

if(SEE_ALSO)
  set(refs)
  string(REPLACE "," ";" SEE_ALSO "${SEE_ALSO}")
  foreach(ref IN LISTS SEE_ALSO)
    if(ref MATCHES "^(.+)\\(([0-9])\\)$")
      string(REPLACE "-" "\\-" ref_name "${CMAKE_MATCH_1}")
      list(APPEND refs ".BR ${ref_name} (${CMAKE_MATCH_2})")
    endif()
  endforeach()
  list(JOIN refs ",\n" refs)
  string(APPEND page ".SH SEE ALSO\n${refs}\n")
endif()

file(WRITE "${OUT}" "${page}")
