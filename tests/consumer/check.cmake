# check.cmake - installs uZuJSON into a scratch prefix, or configures, builds
# and runs the consumer project in one mode, from an empty folder each time.
# Run with cmake -P; the test suite passes:
#   ZU_MODE          install, find_package, pkg-config, add_subdirectory or
#                    FetchContent
#   ZU_LIBRARY       static (the default) or shared: the kind of the
#                    installed libraries
#   ZU_BUILD_LIBRARY ON: the install mode first configures and builds the
#                    library alone in ZU_BUILD_DIR, of the kind ZU_LIBRARY
#                    says (tests, benchmark and examples off, no package
#                    looked for); OFF (the default): it installs ZU_BUILD_DIR
#                    as it is
#   ZU_SOURCE_DIR    the uZuJSON source tree
#   ZU_BUILD_DIR     its build tree, installed from by the install mode
#   ZU_PREFIX        the scratch prefix: filled by install, read by
#                    find_package and pkg-config
#   ZU_WORK_DIR      the consumer's build folder for this mode
#   ZU_CONFIG        the build configuration (may be empty)
#   ZU_GENERATOR, ZU_MAKE_PROGRAM, ZU_CXX_COMPILER, ZU_CXX_FLAGS,
#   ZU_EXE_LINKER_FLAGS, ZU_SHARED_LINKER_FLAGS, ZU_WARNING_AS_ERROR
#                    the outer build's tools and flags, so that a sanitizer
#                    build links the consumer with the same runtime
#   ZU_VERSION       the version the installed package must report
#   ZU_SOVERSION     the version in the shared libraries' sonames
#   ZU_CTEST_COMMAND ctest, which runs the built consumer
#   ZU_NM            nm, which lists the installed libraries' symbols
#                    (optional: found on the path when not given)
#   ZU_READELF       readelf, which reads the shared libraries' sonames and
#                    run paths (optional: found on the path when not given)
#   ZU_PKG_CONFIG    pkg-config, for the pkg-config mode's build without CMake
# Every built program runs with LD_LIBRARY_PATH removed from its environment:
# an installed shared library must be found through the run paths alone.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS ZU_MODE ZU_SOURCE_DIR ZU_BUILD_DIR ZU_PREFIX ZU_WORK_DIR
                    ZU_GENERATOR ZU_CTEST_COMMAND)
  if("${${var}}" STREQUAL "")
    message(FATAL_ERROR "check.cmake: ${var} is not set")
  endif()
endforeach()

if("${ZU_LIBRARY}" STREQUAL "")
  set(ZU_LIBRARY static)
elseif(NOT ZU_LIBRARY MATCHES "^(static|shared)$")
  message(FATAL_ERROR "check.cmake: ZU_LIBRARY is \"${ZU_LIBRARY}\"")
endif()
# The kind matters to the install and to what is built against it; a
# consumer built from the source tree makes its own static library.
if(ZU_MODE MATCHES "^(install|find_package|pkg-config)$")
  set(label "consumer ${ZU_LIBRARY} ${ZU_MODE}")
else()
  set(label "consumer ${ZU_MODE}")
endif()

function(zu_run step)
  message(STATUS "${label}: ${step}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${label}: ${step} failed (${result})")
  endif()
endfunction()

# The outer build's compiler and flags, for every project configured here.
set(tool_options
  "-DCMAKE_BUILD_TYPE=${ZU_CONFIG}"
  "-DCMAKE_CXX_COMPILER=${ZU_CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${ZU_CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${ZU_EXE_LINKER_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${ZU_SHARED_LINKER_FLAGS}"
  "-DCMAKE_COMPILE_WARNING_AS_ERROR=${ZU_WARNING_AS_ERROR}")
if(NOT "${ZU_MAKE_PROGRAM}" STREQUAL "")
  list(APPEND tool_options "-DCMAKE_MAKE_PROGRAM=${ZU_MAKE_PROGRAM}")
endif()

# Sets `out` to the dynamic section of the ELF file `path`, as readelf -d
# prints it.
function(zu_dynamic_section path out)
  if("${ZU_READELF}" STREQUAL "")
    find_program(ZU_READELF NAMES readelf llvm-readelf)
    if(NOT ZU_READELF)
      message(FATAL_ERROR "${label}: no readelf to read ${path} with "
                          "(apt-get install binutils)")
    endif()
  endif()
  execute_process(COMMAND "${ZU_READELF}" -d "${path}"
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${label}: ${ZU_READELF} -d ${path} failed")
  endif()
  set(${out} "${dynamic}" PARENT_SCOPE)
endfunction()

# Sets `out` to the list of values of the dynamic entries of kind `tag`
# (NEEDED, SONAME, RUNPATH, RPATH) in `dynamic`.
function(zu_dynamic_entries dynamic tag out)
  string(REGEX MATCHALL "\\(${tag}\\)[^\n]*\\[[^]\n]*\\]" lines "${dynamic}")
  set(values)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\\[([^]\n]*)\\]$" "\\1" value "${line}")
    list(APPEND values "${value}")
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# Checks the shared libraries of the prefix: each is libNAME.so.VERSION with
# the soname libNAME.so.SOVERSION and the links of those names, and finds
# what it needs in its own folder ($ORIGIN) and nowhere else, so that no
# build folder reaches an installed file and the prefix can move.
function(zu_check_shared_libraries)
  file(GLOB_RECURSE found "${ZU_PREFIX}/*/libuZuJSON.so.${ZU_VERSION}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${label}: ${count} files libuZuJSON.so.${ZU_VERSION} "
                        "in ${ZU_PREFIX}: ${found}")
  endif()
  get_filename_component(libdir "${found}" DIRECTORY)
  foreach(name IN ITEMS uZuJSON uZuJSON_platform)
    set(file "lib${name}.so.${ZU_VERSION}")
    set(soname "lib${name}.so.${ZU_SOVERSION}")
    if(NOT EXISTS "${libdir}/${file}" OR IS_SYMLINK "${libdir}/${file}")
      message(FATAL_ERROR "${label}: ${libdir}/${file} is not a file")
    endif()
    foreach(link_and_target IN ITEMS "${soname}>${file}" "lib${name}.so>${soname}")
      string(REPLACE ">" ";" link_and_target "${link_and_target}")
      list(GET link_and_target 0 link)
      list(GET link_and_target 1 target)
      set(target_read "")
      if(IS_SYMLINK "${libdir}/${link}")
        file(READ_SYMLINK "${libdir}/${link}" target_read)
      endif()
      if(NOT target_read STREQUAL target)
        message(FATAL_ERROR "${label}: ${libdir}/${link} is no link to "
                            "${target} (\"${target_read}\")")
      endif()
    endforeach()

    zu_dynamic_section("${libdir}/${file}" dynamic)
    zu_dynamic_entries("${dynamic}" SONAME sonames)
    zu_dynamic_entries("${dynamic}" RUNPATH runpaths)
    zu_dynamic_entries("${dynamic}" RPATH rpaths)
    zu_dynamic_entries("${dynamic}" NEEDED needed)
    if(NOT sonames STREQUAL soname)
      message(FATAL_ERROR "${label}: ${file} has the soname \"${sonames}\", "
                          "not ${soname}")
    endif()
    # A linker writes RUNPATH or, made to, the older RPATH: one $ORIGIN.
    set(paths ${runpaths} ${rpaths})
    if(NOT paths STREQUAL "$ORIGIN")
      message(FATAL_ERROR "${label}: ${file} has the run path "
        "\"${runpaths}\" and the rpath \"${rpaths}\", not $ORIGIN alone")
    endif()
    if(name STREQUAL "uZuJSON"
       AND NOT "libuZuJSON_platform.so.${ZU_SOVERSION}" IN_LIST needed)
      message(FATAL_ERROR "${label}: ${file} needs ${needed}, not "
                          "libuZuJSON_platform.so.${ZU_SOVERSION}")
    endif()
    foreach(tree IN ITEMS "${ZU_BUILD_DIR}" "${ZU_SOURCE_DIR}")
      string(FIND "${dynamic}" "${tree}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${label}: ${file} names ${tree}:\n${dynamic}")
      endif()
    endforeach()
  endforeach()

  # The loader, asked where a moved copy of the libraries finds the platform
  # library, must answer with the copy's own folder.
  find_program(ZU_LDD ldd)
  if(NOT ZU_LDD)
    message(STATUS "${label}: no ldd; the moved libraries are not loaded")
    return()
  endif()
  set(moved "${ZU_BUILD_DIR}/moved-lib")
  file(REMOVE_RECURSE "${moved}")
  file(MAKE_DIRECTORY "${moved}")
  foreach(name IN ITEMS uZuJSON uZuJSON_platform)
    file(COPY "${libdir}/lib${name}.so.${ZU_SOVERSION}"
              "${libdir}/lib${name}.so.${ZU_VERSION}"
      DESTINATION "${moved}")
  endforeach()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
            "${ZU_LDD}" "${moved}/libuZuJSON.so.${ZU_VERSION}"
    OUTPUT_VARIABLE loaded RESULT_VARIABLE result)
  set(expected "libuZuJSON_platform.so.${ZU_SOVERSION} => ${moved}/libuZuJSON_platform.so.${ZU_SOVERSION}")
  string(FIND "${loaded}" "${expected}" at)
  if(NOT result EQUAL 0 OR at EQUAL -1 OR loaded MATCHES "not found")
    message(FATAL_ERROR "${label}: a moved libuZuJSON.so does not find the "
                        "platform library beside it:\n${loaded}")
  endif()
endfunction()

# Fails when the configure in `build_dir` looked for anything: every
# find_package, find_program, find_path and find_library leaves a PATH or
# FILEPATH entry in the cache; CMake's own tools and the data folder option
# are the only ones a library-only build may have.
function(zu_check_looked_for_nothing build_dir)
  file(STRINGS "${build_dir}/CMakeCache.txt" entries
    REGEX "^[A-Za-z_][^:]*:(FILE)?PATH=")
  list(FILTER entries EXCLUDE REGEX "^(CMAKE_[^:]*|UZUJSON_DATA_DIR):")
  if(entries)
    message(FATAL_ERROR "${label}: the library-only configure looked for "
                        "more than the library needs: ${entries}")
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
  if(ZU_BUILD_LIBRARY)
    # The library alone, as a user builds it without GoogleTest, Google
    # Benchmark, Python or the peer libraries: no_packages.cmake fails any
    # find_package, and the cache must show nothing else looked for.
    set(shared OFF)
    if(ZU_LIBRARY STREQUAL "shared")
      set(shared ON)
    endif()
    file(REMOVE_RECURSE "${ZU_BUILD_DIR}")
    zu_run("configure the library"
      "${CMAKE_COMMAND}" -S "${ZU_SOURCE_DIR}" -B "${ZU_BUILD_DIR}"
      -G "${ZU_GENERATOR}" ${tool_options}
      -DBUILD_SHARED_LIBS=${shared}
      -DUZUJSON_BUILD_TESTS=OFF
      -DUZUJSON_BUILD_BENCH=OFF
      -DUZUJSON_BUILD_EXAMPLES=OFF
      -DUZUJSON_INSTALL=ON
      -DUZUJSON_DATA_DIR=
      "-DCMAKE_PROJECT_TOP_LEVEL_INCLUDES=${ZU_SOURCE_DIR}/tests/consumer/no_packages.cmake")
    zu_check_looked_for_nothing("${ZU_BUILD_DIR}")
    zu_run("build the library"
      "${CMAKE_COMMAND}" --build "${ZU_BUILD_DIR}" --parallel 2 ${config_args})
  endif()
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
    message(FATAL_ERROR "${label} into ${ZU_PREFIX} failed (${result})")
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
      message(FATAL_ERROR "${label}: ${file} is a platform tool")
    endif()
    if(file MATCHES "\\.(cmake|pc)$")
      file(STRINGS "${path}" mentions REGEX "platform_tools")
      if(mentions)
        message(FATAL_ERROR
          "${label}: ${file} names the platform tools: ${mentions}")
      endif()
    elseif(file MATCHES "\\.(a|so|dylib|lib)(\\.[0-9.]+)?$")
      math(EXPR libraries "${libraries} + 1")
      if(ZU_NM)
        execute_process(COMMAND "${ZU_NM}" -C --defined-only "${path}"
          OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
          message(FATAL_ERROR "${label}: ${ZU_NM} ${file} failed")
        endif()
        string(REGEX MATCH "${tools_symbol_regex}[^\n]*" tool "${symbols}")
        if(tool)
          message(FATAL_ERROR
            "${label}: ${file} defines a platform tool: ${tool}")
        endif()
      endif()
    endif()
  endforeach()
  if(libraries EQUAL 0)
    message(FATAL_ERROR "${label}: no library in ${ZU_PREFIX}")
  endif()
  if(NOT ZU_NM)
    message(STATUS "${label}: no nm; the libraries' symbols are not checked")
  endif()
  # The prefix holds libraries of the one kind the test is about.
  if(ZU_LIBRARY STREQUAL "shared")
    set(other_kind_regex "\\.a$")
  else()
    set(other_kind_regex "\\.(so|dylib)(\\.[0-9.]+)?$")
  endif()
  set(other_kind ${installed})
  list(FILTER other_kind INCLUDE REGEX "${other_kind_regex}")
  if(other_kind)
    message(FATAL_ERROR "${label}: the prefix holds ${other_kind}")
  endif()
  if(ZU_LIBRARY STREQUAL "shared")
    zu_check_shared_libraries()
  endif()
  return()
endif()

# A stale build folder could keep a setting that no longer reaches the
# consumer.
file(REMOVE_RECURSE "${ZU_WORK_DIR}")

set(options "-DUZUJSON_CONSUMER_MODE=${ZU_MODE}" ${tool_options})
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
      "${label}: ${var} is \"${found}\", outside ${ZU_PREFIX}")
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
      "${label}: the build made the platform tools: ${tools_built}")
  endif()
endif()
# A consumer of the shared install must load the library, not a static copy.
if(ZU_LIBRARY STREQUAL "shared" AND ZU_MODE MATCHES "^(find_package|pkg-config)$")
  file(GLOB_RECURSE programs "${ZU_WORK_DIR}/zujson-consumer")
  if(NOT programs)
    message(FATAL_ERROR "${label}: no zujson-consumer in ${ZU_WORK_DIR}")
  endif()
  list(GET programs 0 program)
  zu_dynamic_section("${program}" dynamic)
  zu_dynamic_entries("${dynamic}" NEEDED needed)
  if(NOT "libuZuJSON.so.${ZU_SOVERSION}" IN_LIST needed)
    message(FATAL_ERROR "${label}: zujson-consumer needs ${needed}, not "
                        "libuZuJSON.so.${ZU_SOVERSION}")
  endif()
endif()
zu_run(run
  "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
  "${ZU_CTEST_COMMAND}" --test-dir "${ZU_WORK_DIR}" --output-on-failure
  ${ctest_config_args})

# Without CMake, as the README shows it: the compiler with what pkg-config
# gives. uzujson.pc adds no run path, so for the shared install the command
# names the library folder itself (-Wl,-rpath), as a user with a prefix
# outside the loader's folders does.
if(ZU_MODE STREQUAL "pkg-config")
  if("${ZU_PKG_CONFIG}" STREQUAL "")
    message(FATAL_ERROR "check.cmake: ZU_PKG_CONFIG is not set")
  endif()
  file(GLOB_RECURSE pc_files "${ZU_PREFIX}/*/pkgconfig/uzujson.pc")
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  foreach(query IN ITEMS --cflags --libs --variable=libdir)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}"
              "${ZU_PKG_CONFIG}" ${query} uzujson
      OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${label}: pkg-config ${query} uzujson failed")
    endif()
    string(REGEX REPLACE "^--(variable=)?" "" query "${query}")
    set(pc_${query} "${answer}")
  endforeach()
  separate_arguments(compile_flags UNIX_COMMAND
    "${ZU_CXX_FLAGS} ${ZU_EXE_LINKER_FLAGS} ${pc_cflags} ${pc_libs}")
  if(ZU_LIBRARY STREQUAL "shared")
    list(APPEND compile_flags "-Wl,-rpath,${pc_libdir}")
  endif()
  set(program "${ZU_WORK_DIR}/zujson-consumer-command")
  zu_run("build without CMake"
    "${ZU_CXX_COMPILER}" -std=c++20 "${ZU_SOURCE_DIR}/tests/consumer/main.cpp"
    ${compile_flags} -o "${program}")
  zu_run("run the program built without CMake"
    "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH "${program}")
endif()
