# make dist: a source tarball and a Debian package of the programs, their
# manual pages and the README, through CPack.
set(CPACK_PACKAGE_NAME quelmarin)
set(CPACK_PACKAGE_VENDOR "quelmarin")
set(CPACK_PACKAGE_CONTACT "quelmarin developers <quelmarin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "equilibrium temperature and reflected and emitted spectrum of a sunlit body")
set(CPACK_PACKAGE_DESCRIPTION
    "quelmarin asks for a body's albedo and heliocentric distance, prints the
equilibrium temperatures of a fast and a slow rotator and writes the
reflected and emitted spectral flux to quelmarin.dat. quelmarin-plot
draws that file and summarizes it, or compares several. quelmarin-sweep
runs quelmarin for many albedos and distances at once, each run in a
folder of its own, and tabulates and draws them all.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link against, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE quelmarin_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT quelmarin_deb_arch)
  set(quelmarin_deb_arch amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${quelmarin_deb_arch})
set(CPACK_DEBIAN_FILE_NAME quelmarin_${PROJECT_VERSION}_${quelmarin_deb_arch}.deb)

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME quelmarin-${PROJECT_VERSION})
# Only the sources: no repository, build folders, packages, nor what the
# programs wrote when they were run in the checkout.
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\\\\\1" quelmarin_top "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
    "/\\\\.git/" "/\\\\.git$" "^${quelmarin_top}/build[^/]*/" "^${quelmarin_top}/dist/"
    "^${quelmarin_top}/[^/]+\\\\.(dat|svg)$")
include(CPack)
