# readme_check.cmake - checks that README.md shows what the project builds:
# every fenced block after a "<!-- quote PATH -->" line is the file PATH,
# byte for byte, and every block after "<!-- output PATH -->" is what the
# program built from PATH prints. Run with cmake -P:
#   ZU_README      README.md
#   ZU_SOURCE_DIR  the source tree that the paths are relative to
#   ZU_TOUR_EXE    the program built from examples/readme_tour.cpp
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

zu_block_after("<!-- output examples/readme_tour.cpp -->" shown)
execute_process(COMMAND "${ZU_TOUR_EXE}"
  OUTPUT_VARIABLE printed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readme_tour failed (${result})")
endif()
if(NOT shown STREQUAL printed)
  message(FATAL_ERROR "README.md shows another output of readme_tour than "
                      "it prints:\n${printed}")
endif()
message(STATUS "README.md: ${checked} quoted file(s) and the tour's output match")
