# `make package` (the package target): a Debian package of everything
# `cmake --install` installs, under /usr, its dependencies found by
# dpkg-shlibdeps (see shlibdeps.cmake). Included last, when every target
# is defined.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vespran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package build strips the binaries itself (packaging/CMakeLists.txt).
if(NOT VESP_PACKAGE)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vespran Tester developers <vespran@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-tests of extrasensory perception with cards and coin flips")
# The summary above is the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The Vespran Tester registers test subjects and runs sessions with them:
three card-guessing tests with five symbols in sets of 25 cards
(clairvoyance, precognition, telepathy), a psychokinesis test with runs of
generated coin flips, a result summary with a verdict against chance, a
baseline run of the random generator and cumulative-deviation plots.
Its report program gives exact statistics per session and per subject,
and exports the recorded sessions as text, CSV, JSON and static HTML.
.
It shows the PC's 80 x 25 colour text screen and graphics modes in any
terminal or in a desktop window, and reads and writes the PC program's data
files as they are.")
# The window draws with code page 437 console fonts: the package's own
# where the build found them, else the system's.
if(NOT VESP_FONTS_BUNDLED)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS console-data)
endif()

set(programs vsptest3 vssetup3 vspreport)
set(depends_on "")
foreach(program ${programs})
  if(TARGET ${program})
    list(APPEND depends_on "$<TARGET_FILE:${program}>")
  endif()
endforeach()
set(recommends "")
if(TARGET vespran-window)
  list(APPEND recommends "$<TARGET_FILE:vespran-window>")
endif()
set(CPACK_VESP_BINARY_LISTS ${CMAKE_BINARY_DIR}/packaging/shlibdeps-binaries.cmake)
file(GENERATE OUTPUT ${CPACK_VESP_BINARY_LISTS}
     CONTENT "set(VESP_DEPENDS_ON \"${depends_on}\")\nset(VESP_RECOMMENDS \"${recommends}\")\n")
set(CPACK_VESP_SHLIBDEPS_DIR ${CMAKE_BINARY_DIR}/packaging/shlibdeps)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/shlibdeps.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
