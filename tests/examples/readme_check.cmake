# readme_check.cmake - checks that README.md shows what the project builds:
# every fenced block after a "<!-- quote PATH -->" line is the file PATH,
# byte for byte, every block after "<!-- output examples/NAME.cpp -->" is
# what the program built from it prints, and every block after
# "<!-- stderr NAME ARGS -->" is "$ NAME ARGS" and then what that example
# writes to standard error when run with ARGS in a folder that holds the
# files of tests/examples/data, and every block after "<!-- stdout NAME ARGS
# -->" the same for what it writes to standard output (it must succeed).
# Run with cmake -P:
#   ZU_README        README.md
#   ZU_SOURCE_DIR    the source tree that the paths are relative to
#   ZU_EXAMPLES_DIR  the folder of the programs built from examples/
#   ZU_WORK_DIR      a scratch folder for the stderr runs
cmake_minimum_required(VERSION 3.25)

file(READ "${ZU_README}" readme)

# Sets `out` to the body of the fenced block that follows `marker`, a line
# of its own, and fails when there is none.
function(zu_block_after marker out)
  string(FIND "${readme}" "${marker}\n```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md has no block after \"${marker}\"")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(FIND "${rest}" "\n" eol)            # end of the marker line
  string(SUBSTRING "${rest}" ${eol} -1 rest)
  string(SUBSTRING "${rest}" 1 -1 rest)
  string(FIND "${rest}" "\n" eol)            # end of the opening fence
  math(EXPR body_at "${eol} + 1")
  string(SUBSTRING "${rest}" ${body_at} -1 rest)
  string(FIND "${rest}" "\n```\n" close)
  if(close EQUAL -1)
    message(FATAL_ERROR "the block after \"${marker}\" is not closed")
  endif()
  math(EXPR body_length "${close} + 1")
  string(SUBSTRING "${rest}" 0 ${body_length} body)
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

set(checked 0)
string(REGEX MATCHALL "<!-- quote [^ ]+ -->" quotes "${readme}")
foreach(marker IN LISTS quotes)
  string(REGEX REPLACE "<!-- quote ([^ ]+) -->" "\\1" path "${marker}")
  zu_block_after("${marker}" shown)
  file(READ "${ZU_SOURCE_DIR}/${path}" actual)
  if(NOT shown STREQUAL actual)
    message(FATAL_ERROR "README.md's copy of ${path} differs from the file; "
                        "paste the file into the block again")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "README.md quotes no file")
endif()

string(REGEX MATCHALL "<!-- output examples/[a-z_]+\\.cpp -->" outputs
  "${readme}")
if(NOT "<!-- output examples/readme_tour.cpp -->" IN_LIST outputs)
  message(FATAL_ERROR "README.md shows no output of readme_tour")
endif()
foreach(marker IN LISTS outputs)
  string(REGEX REPLACE "<!-- output examples/([a-z_]+)\\.cpp -->" "\\1" name
    "${marker}")
  zu_block_after("${marker}" shown)
  execute_process(COMMAND "${ZU_EXAMPLES_DIR}/${name}"
    OUTPUT_VARIABLE printed RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed (${result})")
  endif()
  if(NOT shown STREQUAL printed)
    message(FATAL_ERROR "README.md shows another output of ${name} than "
                        "it prints:\n${printed}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

file(REMOVE_RECURSE "${ZU_WORK_DIR}")
file(COPY "${ZU_SOURCE_DIR}/tests/examples/data/" DESTINATION "${ZU_WORK_DIR}")
string(REGEX MATCHALL "<!-- stderr [a-z_]+ [^>]* -->" runs "${readme}")
foreach(marker IN LISTS runs)
  string(REGEX REPLACE "<!-- stderr ([a-z_]+) ([^>]*) -->" "\\1" name
    "${marker}")
  string(REGEX REPLACE "<!-- stderr ([a-z_]+) ([^>]*) -->" "\\2" args
    "${marker}")
  separate_arguments(arg_list UNIX_COMMAND "${args}")
  zu_block_after("${marker}" shown)
  execute_process(COMMAND "${ZU_EXAMPLES_DIR}/${name}" ${arg_list}
    WORKING_DIRECTORY "${ZU_WORK_DIR}"
    OUTPUT_QUIET ERROR_VARIABLE printed)
  if(NOT shown STREQUAL "$ ${name} ${args}\n${printed}")
    message(FATAL_ERROR "README.md shows another error output of "
                        "\"${name} ${args}\" than it prints:\n${printed}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
string(REGEX MATCHALL "<!-- stdout [a-z_]+ [^>]* -->" runs "${readme}")
foreach(marker IN LISTS runs)
  string(REGEX REPLACE "<!-- stdout ([a-z_]+) ([^>]*) -->" "\\1" name
    "${marker}")
  string(REGEX REPLACE "<!-- stdout ([a-z_]+) ([^>]*) -->" "\\2" args
    "${marker}")
  separate_arguments(arg_list UNIX_COMMAND "${args}")
  zu_block_after("${marker}" shown)
  execute_process(COMMAND "${ZU_EXAMPLES_DIR}/${name}" ${arg_list}
    WORKING_DIRECTORY "${ZU_WORK_DIR}"
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "\"${name} ${args}\" failed (${result}):\n${errors}")
  endif()
  if(NOT shown STREQUAL "$ ${name} ${args}\n${printed}")
    message(FATAL_ERROR "README.md shows another output of "
                        "\"${name} ${args}\" than it prints:\n${printed}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
message(STATUS "README.md: ${checked} quoted file(s) and outputs match")
