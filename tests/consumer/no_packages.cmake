# no_packages.cmake - given as CMAKE_PROJECT_TOP_LEVEL_INCLUDES to a configure
# of the library alone (tests, benchmark and examples off): it takes every
# find_package call and fails it, which shows that such a build needs no
# GoogleTest, Google Benchmark, Python or peer library on the machine.
macro(zu_refuse_every_package method package_name)
  message(FATAL_ERROR "a configure of the uZuJSON library alone looked for "
                      "the package ${package_name}")
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER zu_refuse_every_package
  SUPPORTED_METHODS FIND_PACKAGE)
