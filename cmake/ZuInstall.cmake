# ZuInstall.cmake - install rules: the headers, the libraries, the exported
# targets with their package config and version files, and uzujson.pc. The
# platform tools (platform/tools/: console, clock, random generator) serve
# only the programs in this tree and are left out on purpose.
include(CMakePackageConfigHelpers)

set(_zu_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/uZuJSON")
set(_zu_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

install(TARGETS uZuJSON zu_platform
  EXPORT uZuJSONTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

# Whole folders, so that a header added later is installed without a change
# here; the folders hold nothing but public headers.
install(DIRECTORY
    "${PROJECT_SOURCE_DIR}/platform/include/zu"
    "${PROJECT_SOURCE_DIR}/uZuJSON/include/uZuJSON"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h")

install(EXPORT uZuJSONTargets
  NAMESPACE uZuJSON::
  DESTINATION "${_zu_cmake_dir}"
  FILE uZuJSONTargets.cmake)

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/uZuJSONConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/uZuJSONConfig.cmake"
  INSTALL_DESTINATION "${_zu_cmake_dir}")
# While the major version is 0, each minor version may change the binary
# interface (the shared libraries' soversion is major.minor): a request for
# 0.1 accepts 0.1.x only. From 1.0 on, the major version alone decides.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_zu_compatibility SameMinorVersion)
else()
  set(_zu_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/uZuJSONConfigVersion.cmake"
  COMPATIBILITY ${_zu_compatibility})
install(FILES
    "${PROJECT_BINARY_DIR}/uZuJSONConfig.cmake"
    "${PROJECT_BINARY_DIR}/uZuJSONConfigVersion.cmake"
  DESTINATION "${_zu_cmake_dir}")

# uzujson.pc finds the prefix from its own folder (${pcfiledir}), because
# `cmake --install --prefix` picks the prefix after this file is written.
# An absolute install folder stays as given.
function(_zu_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${_zu_pc_dir}")
  set(ZU_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _zu_pc_up "/${_zu_pc_dir}" "/")
  string(REGEX REPLACE "/$" "" _zu_pc_up "${_zu_pc_up}")
  set(ZU_PC_PREFIX "\${pcfiledir}/${_zu_pc_up}")
endif()
_zu_pc_path(ZU_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_zu_pc_path(ZU_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
# The library names come from the targets, so an OUTPUT_NAME or a debug
# postfix reaches the -l flags.
configure_file("${PROJECT_SOURCE_DIR}/cmake/uzujson.pc.in"
  "${PROJECT_BINARY_DIR}/pkgconfig/uzujson.pc.in" @ONLY)
file(GENERATE
  OUTPUT "${PROJECT_BINARY_DIR}/pkgconfig/uzujson-$<CONFIG>.pc"
  INPUT "${PROJECT_BINARY_DIR}/pkgconfig/uzujson.pc.in")
install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/uzujson-$<CONFIG>.pc"
  DESTINATION "${_zu_pc_dir}"
  RENAME uzujson.pc)
