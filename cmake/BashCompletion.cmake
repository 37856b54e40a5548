# Makes the bash completion of selvane-cli from the program's own --help, so
# a new command or option completes without a second list to keep. Run at
# build time with cmake -P:  -DPROGRAM=<selvane-cli> -DOUT=<file>
#
# From the overview: the command names (the first word of each synopsis line
# under "Commands:") and the languages of --lang. From each synopsis: the
# options, the words that may follow the command ("export rekordbox|traktor|m3u"),
# and what an option takes: one of a list of words ("--format MP3|WAV|FLAC"),
# a folder (DIR), a file (FILE, IMAGE), or a value to type (anything else).

foreach(var PROGRAM OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BashCompletion.cmake: ${var} is not set")
  endif()
endforeach()

set(ENV{HOME} "${CMAKE_CURRENT_BINARY_DIR}")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "BashCompletion.cmake: ${PROGRAM} --help failed (${rc})")
endif()

if(NOT help MATCHES "--lang CODE[^\n]*\\(([a-z][a-z]( [a-z][a-z])+)\\)")
  message(FATAL_ERROR "BashCompletion.cmake: no languages in the help of --lang")
endif()
set(langs "${CMAKE_MATCH_1}")

# Brackets would bind list elements: an opening one becomes a blank, a
# closing one a "%", which still ends a flag ("[--write] PATH" is no option
# that takes PATH).
string(REGEX MATCH "\nCommands:\n.*" section "${help}")
string(REPLACE "[" " " section "${section}")
string(REPLACE "]" "%" section "${section}")
string(REGEX MATCHALL "\n  [a-z][^\n]*" lines "${section}")

set(commands)
set(cases "")
set(values "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" synopsis)
  string(REGEX MATCH "^[a-z][a-z-]*" name "${synopsis}")
  list(APPEND commands "${name}")

  string(REGEX MATCHALL "--[a-z][a-z-]*" options "${synopsis}")
  list(APPEND options --help)
  list(REMOVE_DUPLICATES options)
  list(JOIN options " " options)

  # Words right after the command's name: "rekordbox|traktor|m3u", "export".
  string(REGEX MATCHALL "(^| )${name} [a-z][a-z0-9|]*" follows "${synopsis}")
  set(words)
  foreach(follow IN LISTS follows)
    string(REGEX REPLACE "^.*${name} " "" follow "${follow}")
    string(REPLACE "|" ";" follow "${follow}")
    list(APPEND words ${follow})
  endforeach()
  if(name STREQUAL "lang")
    string(REPLACE " " ";" code_words "${langs}")
    list(APPEND words ${code_words})
  endif()
  list(JOIN words " " words)
  string(APPEND cases "        ${name}) opts=\"${options}\" words=\"${words}\" ;;\n")

  # What each option takes.
  string(REGEX MATCHALL "--[a-z][a-z-]* [A-Za-z0-9|]+" taking "${synopsis}")
  foreach(pair IN LISTS taking)
    string(REGEX MATCH "^(--[a-z-]+) (.+)$" _ "${pair}")
    set(option "${CMAKE_MATCH_1}")
    set(arg "${CMAKE_MATCH_2}")
    if(arg MATCHES "\\|")
      string(REPLACE "|" " " arg "${arg}")
      string(APPEND values "        \"${name} ${option}\") complete_from \"${arg}\"; return ;;\n")
    elseif(arg STREQUAL "DIR")
      string(APPEND values "        \"${name} ${option}\") complete_paths -d; return ;;\n")
    elseif(arg MATCHES "^(FILE|IMAGE)$")
      string(APPEND values "        \"${name} ${option}\") complete_paths -f; return ;;\n")
    elseif(arg MATCHES "^[A-Z]+$")
      string(APPEND values "        \"${name} ${option}\") return ;;\n")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES commands)
if(NOT commands)
  message(FATAL_ERROR "BashCompletion.cmake: no commands found in the help of ${PROGRAM}")
endif()
list(JOIN commands " " commands)

file(WRITE "${OUT}" "# bash completion for selvane-cli, made from its --help when it was built.

_selvane_cli()
{
    local cur=\${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=\${COMP_WORDS[COMP_CWORD - 1]}
    complete_from() { mapfile -t COMPREPLY < <(compgen -W \"\$1\" -- \"\$cur\"); }
    complete_paths() {
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen \"\$1\" -- \"\$cur\")
    }
    COMPREPLY=()

    # The command: the first word that is no global option or its value.
    local i cmd=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case \${COMP_WORDS[i]} in
            --lang) ((i++)) ;;
            -*) ;;
            *) cmd=\${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z \$cmd ]]; then
        if [[ \$prev == --lang ]]; then
            complete_from \"${langs}\"
        else
            complete_from \"--help --version --lang ${commands}\"
        fi
        return
    fi

    local opts= words=
    case \$cmd in
${cases}        *) return ;;
    esac
    case \"\$cmd \$prev\" in
${values}    esac
    if [[ \$cur == -* ]]; then
        complete_from \"\$opts\"
    elif ((i + 1 == COMP_CWORD)) && [[ -n \$words ]]; then
        complete_from \"\$words\"
    else
        complete_paths -f
    fi
}
complete -F _selvane_cli selvane-cli
")
