# ZuLibraries.cmake - what the two installed libraries share when they are
# built as shared libraries (BUILD_SHARED_LIBS=ON).
#
# The soname carries the version that promises a stable interface: the major
# number, or the major and minor numbers while the major is 0, as every 0.x
# release may change it (libuZuJSON.so.0.1 -> libuZuJSON.so.0.1.0, with the
# libuZuJSON.so link for the linker).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(UZUJSON_SOVERSION "0.${PROJECT_VERSION_MINOR}")
else()
  set(UZUJSON_SOVERSION "${PROJECT_VERSION_MAJOR}")
endif()

# zu_library_properties(TARGET) gives an installed library its version and
# soname, and an install run path of its own folder, so that the installed
# libuZuJSON finds the installed platform library beside it whatever the
# prefix, without LD_LIBRARY_PATH, and a moved install tree keeps working.
# The build tree keeps CMake's own run paths; the install replaces them, so
# no build folder reaches an installed file. Nothing else goes in: the
# libraries link no library outside the system's, which is why
# CMAKE_INSTALL_RPATH_USE_LINK_PATH stays off.
function(zu_library_properties target)
  if(APPLE)
    set(origin "@loader_path")
  else()
    set(origin "$ORIGIN")
  endif()
  set_target_properties(${target} PROPERTIES
    VERSION "${PROJECT_VERSION}"
    SOVERSION "${UZUJSON_SOVERSION}"
    INSTALL_RPATH "${origin}")
endfunction()
