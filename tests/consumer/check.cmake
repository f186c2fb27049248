# check.cmake - installs uZuJSON into a scratch prefix, or configures, builds
# and runs the consumer project in one mode, from an empty folder each time.
# Run with cmake -P; the test suite passes:
#   ZU_MODE          install, find_package, pkg-config, add_subdirectory or
#                    FetchContent
#   ZU_SOURCE_DIR    the uZuJSON source tree
#   ZU_BUILD_DIR     its build tree, installed from by the install mode
#   ZU_PREFIX        the scratch prefix: filled by install, read by
#                    find_package and pkg-config
#   ZU_WORK_DIR      the consumer's build folder for this mode
#   ZU_CONFIG        the build configuration (may be empty)
#   ZU_GENERATOR, ZU_MAKE_PROGRAM, ZU_CXX_COMPILER, ZU_CXX_FLAGS,
#   ZU_EXE_LINKER_FLAGS, ZU_WARNING_AS_ERROR
#                    the outer build's tools and flags, so that a sanitizer
#                    build links the consumer with the same runtime
#   ZU_VERSION       the version the installed package must report
#   ZU_CTEST_COMMAND ctest, which runs the built consumer
#   ZU_NM            nm, which lists the installed libraries' symbols
#                    (optional: found on the path when not given)
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS ZU_MODE ZU_SOURCE_DIR ZU_BUILD_DIR ZU_PREFIX ZU_WORK_DIR
                    ZU_GENERATOR ZU_CTEST_COMMAND)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "check.cmake: ${var} is not set")
  endif()
endforeach()

function(zu_run step)
  message(STATUS "consumer ${ZU_MODE}: ${step}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "consumer ${ZU_MODE}: ${step} failed (${result})")
  endif()
endfunction()

set(config_args)
set(ctest_config_args)
if(NOT "${ZU_CONFIG}" STREQUAL "")
  set(config_args --config "${ZU_CONFIG}")
  set(ctest_config_args -C "${ZU_CONFIG}")
endif()

if(ZU_MODE STREQUAL "install")
  # A stale prefix could hide a file that is no longer installed.
  file(REMOVE_RECURSE "${ZU_PREFIX}")
  # cmake --install rewrites the build tree's install_manifest.txt; keep the
  # one a real install left there, which a user may need to uninstall.
  set(manifest "${ZU_BUILD_DIR}/install_manifest.txt")
  set(saved "${ZU_PREFIX}.manifest")
  file(REMOVE "${saved}")
  if(EXISTS "${manifest}")
    file(RENAME "${manifest}" "${saved}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${ZU_BUILD_DIR}"
            --prefix "${ZU_PREFIX}" ${config_args}
    RESULT_VARIABLE result)
  file(REMOVE "${manifest}")
  if(EXISTS "${saved}")
    file(RENAME "${saved}" "${manifest}")
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "consumer install into ${ZU_PREFIX} failed (${result})")
  endif()

  # The platform tools (console, clock, random generator) serve only the
  # programs in uZuJSON's tree: no header, library, exported target or symbol
  # of theirs may reach the prefix.
  if("${ZU_NM}" STREQUAL "")
    find_program(ZU_NM NAMES nm llvm-nm)
  endif()
  set(tools_symbol_regex
    "zu::(GetTickCount|Randomize|SetRandSeed|Random|WriteConsoleLine|ReadConsoleLine|WriteErrorLine)\\(")
  file(GLOB_RECURSE installed RELATIVE "${ZU_PREFIX}" "${ZU_PREFIX}/*")
  set(libraries 0)
  foreach(file IN LISTS installed)
    set(path "${ZU_PREFIX}/${file}")
    if(file MATCHES "(^|/)zu/(console|clock|random)\\.h$"
       OR file MATCHES "platform_tools")
      message(FATAL_ERROR "consumer install: ${file} is a platform tool")
    endif()
    if(file MATCHES "\\.(cmake|pc)$")
      file(STRINGS "${path}" mentions REGEX "platform_tools")
      if(mentions)
        message(FATAL_ERROR
          "consumer install: ${file} names the platform tools: ${mentions}")
      endif()
    elseif(file MATCHES "\\.(a|so|dylib|lib)(\\.[0-9.]+)?$")
      math(EXPR libraries "${libraries} + 1")
      if(ZU_NM)
        execute_process(COMMAND "${ZU_NM}" -C --defined-only "${path}"
          OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR "consumer install: ${ZU_NM} ${file} failed")
        endif()
        string(REGEX MATCH "${tools_symbol_regex}[^\n]*" tool "${symbols}")
        if(tool)
          message(FATAL_ERROR
            "consumer install: ${file} defines a platform tool: ${tool}")
        endif()
      endif()
    endif()
  endforeach()
  if(libraries EQUAL 0)
    message(FATAL_ERROR "consumer install: no library in ${ZU_PREFIX}")
  endif()
  if(NOT ZU_NM)
    message(STATUS "consumer install: no nm; the libraries' symbols are not checked")
  endif()
  return()
endif()

# A stale build folder could keep a setting that no longer reaches the
# consumer.
file(REMOVE_RECURSE "${ZU_WORK_DIR}")

set(options
  "-DUZUJSON_CONSUMER_MODE=${ZU_MODE}"
  "-DCMAKE_BUILD_TYPE=${ZU_CONFIG}"
  "-DCMAKE_CXX_COMPILER=${ZU_CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${ZU_CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${ZU_EXE_LINKER_FLAGS}"
  "-DCMAKE_COMPILE_WARNING_AS_ERROR=${ZU_WARNING_AS_ERROR}")
if(NOT "${ZU_MAKE_PROGRAM}" STREQUAL "")
  list(APPEND options "-DCMAKE_MAKE_PROGRAM=${ZU_MAKE_PROGRAM}")
endif()
if(ZU_MODE MATCHES "^(find_package|pkg-config)$")
  list(APPEND options
    "-DCMAKE_PREFIX_PATH=${ZU_PREFIX}"
    "-DUZUJSON_CONSUMER_VERSION=${ZU_VERSION}")
else()
  list(APPEND options "-DUZUJSON_CONSUMER_SOURCE_DIR=${ZU_SOURCE_DIR}")
endif()

zu_run(configure
  "${CMAKE_COMMAND}" -S "${ZU_SOURCE_DIR}/tests/consumer" -B "${ZU_WORK_DIR}"
  -G "${ZU_GENERATOR}" ${options})

# The package must come from the scratch prefix: a copy installed elsewhere
# on the machine would hide a file missing from the install.
if(ZU_MODE STREQUAL "find_package")
  set(found_vars uZuJSON_DIR)
elseif(ZU_MODE STREQUAL "pkg-config")
  set(found_vars uzujson_INCLUDE_DIRS pkgcfg_lib_uzujson_uZuJSON)
else()
  set(found_vars)
endif()
foreach(var IN LISTS found_vars)
  file(STRINGS "${ZU_WORK_DIR}/CMakeCache.txt" found REGEX "^${var}:")
  string(REGEX REPLACE "^[^=]*=" "" found "${found}")
  cmake_path(NORMAL_PATH found)
  string(FIND "${found}" "${ZU_PREFIX}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR
      "consumer ${ZU_MODE}: ${var} is \"${found}\", outside ${ZU_PREFIX}")
  endif()
endforeach()

# Two jobs: the outer test run already builds several consumers at once.
zu_run(build
  "${CMAKE_COMMAND}" --build "${ZU_WORK_DIR}" --parallel 2 ${config_args})
# Built from source, the library must not pull the platform tools into the
# consumer's build.
if(ZU_MODE MATCHES "^(add_subdirectory|FetchContent)$")
  file(GLOB_RECURSE tools_built "${ZU_WORK_DIR}/*zu_platform_tools*")
  list(FILTER tools_built INCLUDE REGEX "\\.(a|so|dylib|lib)$")
  if(tools_built)
    message(FATAL_ERROR
      "consumer ${ZU_MODE}: the build made the platform tools: ${tools_built}")
  endif()
endif()
zu_run(run
  "${ZU_CTEST_COMMAND}" --test-dir "${ZU_WORK_DIR}" --output-on-failure
  ${ctest_config_args})
