# GoogleTest for the tests. A native build takes the system's package; a
# cross build has none for its target system, so it compiles GoogleTest's
# sources with the cross compiler (Debian's googletest package ships them).
# Either way the targets are GTest::gtest and GTest::gtest_main (the sources
# name their own so).
if(CMAKE_CROSSCOMPILING)
  set(QUELMARIN_GTEST_SOURCE /usr/src/googletest
      CACHE PATH "GoogleTest's sources, compiled for a cross-built test program")
  if(NOT EXISTS ${QUELMARIN_GTEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUELMARIN_GTEST_SOURCE}: install Debian's googletest, set QUELMARIN_GTEST_SOURCE, or configure with -DQUELMARIN_TESTS=OFF")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Built only as far as the test programs need it.
  add_subdirectory(${QUELMARIN_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest is missing: make test installs it, or configure with -DQUELMARIN_TESTS=OFF to build the programs alone")
  endif()
endif()
