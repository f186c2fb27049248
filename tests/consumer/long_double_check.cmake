# long_double_check.cmake - configures the library alone with flags that give
# long double another format, and checks that each configure fails with the
# message that names the requirement and the digits this compiler's long
# double has. Run with cmake -P; the test suite passes:
#   ZU_SOURCE_DIR    the uZuJSON source tree
#   ZU_WORK_DIR      a scratch folder, one build folder per case
#   ZU_GENERATOR, ZU_MAKE_PROGRAM, ZU_CXX_COMPILER, ZU_CXX_FLAGS
#                    the outer build's tools and flags
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS ZU_SOURCE_DIR ZU_WORK_DIR ZU_GENERATOR ZU_CXX_COMPILER)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "long_double_check.cmake: ${var} is not set")
  endif()
endforeach()

# The flag, and the digits of long double under it (GCC and Clang on x86).
set(cases
  "-mlong-double-64 53"
  "-mlong-double-128 113")

set(make_program)
if(NOT "${ZU_MAKE_PROGRAM}" STREQUAL "")
  set(make_program "-DCMAKE_MAKE_PROGRAM=${ZU_MAKE_PROGRAM}")
endif()
file(REMOVE_RECURSE "${ZU_WORK_DIR}")
foreach(case IN LISTS cases)
  separate_arguments(case UNIX_COMMAND "${case}")
  list(GET case 0 flag)
  list(GET case 1 digits)
  set(build_dir "${ZU_WORK_DIR}/${flag}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${ZU_SOURCE_DIR}" -B "${build_dir}"
            -G "${ZU_GENERATOR}" ${make_program}
            "-DCMAKE_CXX_COMPILER=${ZU_CXX_COMPILER}"
            "-DCMAKE_CXX_FLAGS=${ZU_CXX_FLAGS} ${flag}"
            -DUZUJSON_BUILD_TESTS=OFF
            -DUZUJSON_BUILD_BENCH=OFF
            -DUZUJSON_BUILD_EXAMPLES=OFF
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(result EQUAL 0)
    message(FATAL_ERROR "the configure with ${flag} passed:\n${output}")
  endif()
  # CMake wraps a long error message over several lines.
  string(REGEX REPLACE "[ \n]+" " " errors_flat "${errors}")
  string(CONCAT expected
    "uZuJSON needs long double to be the x87 80-bit extended type (x86 and "
    "x86-64 with GCC or Clang); this compiler's long double has ${digits} "
    "digits")
  string(FIND "${errors_flat}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the configure with ${flag} failed without the "
                        "message \"${expected}\":\n${errors}")
  endif()
  # The failed check is not kept: the same folder configures once the flag
  # is gone.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DCMAKE_CXX_FLAGS=${ZU_CXX_FLAGS}" "${build_dir}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configure without ${flag} failed in the folder "
                        "of the one with it:\n${errors}")
  endif()
  message(STATUS "${flag}: refused with ${digits} digits")
endforeach()
