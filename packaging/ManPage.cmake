# Writes the manual page of a program (gzipped) with help2man from its --help; for a
# program with commands (kvtt) a COMMANDS section holds every command's own --help, down to
# the last level (kvtt calibrate current idle).
#
# cmake -DPROGRAM=path -DNAME=kvtt -DVERSION=1.0 -DHELP2MAN=path -DINCLUDE=kvtt.h2m
#       -DOUTPUT=kvtt.1.gz -P ManPage.cmake

# The program runs by its bare name, so that its usage lines say "kvtt", not the build path.
get_filename_component(dir "${PROGRAM}" DIRECTORY)
set(ENV{PATH} "${dir}:$ENV{PATH}")
# The help texts do not depend on the language setting or on a display.
set(ENV{LC_ALL} C.UTF-8)
set(ENV{QT_QPA_PLATFORM} offscreen)

function(help_of words out)
  execute_process(COMMAND ${NAME} ${words} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NAME} ${words} --help failed (${rc})")
  endif()
  # Run from the build tree, a program keeps its settings beside itself; the page describes the
  # installed program, whose settings file is the user's.
  string(REPLACE "${dir}/Comfig.ini" "~/.config/kvttools/Comfig.ini" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The command names listed under "Subcommands:" of a help text.
function(commands_in text out)
  set(names)
  set(inside FALSE)
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subcommands:")
      set(inside TRUE)
    elseif(inside AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(inside AND NOT line MATCHES "^ ")
      set(inside FALSE)
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# A help text as a preformatted block of roff.
function(roff_block title text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".SS \"${title}\"\n.nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

# Appends the help of the command `words` and of each of its commands, depth first.
function(append_commands words out)
  set(text "${${out}}")
  help_of("${words}" help)
  string(REPLACE ";" " " title "${NAME} ${words}")
  roff_block("${title}" "${help}" block)
  string(APPEND text "${block}")
  commands_in("${help}" commands)
  set(${out} "${text}")
  foreach(command IN LISTS commands)
    append_commands("${words};${command}" ${out})
  endforeach()
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

file(READ "${INCLUDE}" include)
help_of("" top)
commands_in("${top}" commands)
if(commands)
  set(section "\n[COMMANDS]\n")
  foreach(command IN LISTS commands)
    append_commands("${command}" section)
  endforeach()
  string(APPEND include "${section}")
endif()

set(work "${OUTPUT}.work")
file(WRITE "${work}.h2m" "${include}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --version-string=${VERSION} --include=${work}.h2m
          --output=${work} ${NAME}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${NAME}")
endif()
execute_process(COMMAND gzip -9nf ${work} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed")
endif()
file(RENAME "${work}.gz" "${OUTPUT}")
file(REMOVE "${work}.h2m")
