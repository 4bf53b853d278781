# SPDX-License-Identifier: GPL-3.0-or-later
# `make package` (the package target): two Debian packages of everything
# `cmake --install` installs, under /usr, their dependencies found by
# dpkg-shlibdeps (see shlibdeps.cmake). Included last, when every target
# is defined.
#   vespran         the tester, the installer and the window (component tester)
#   vespran-report  vspreport, vspstudy (study protocols and their looks)
#                   and vspsync, which publishes sessions with a
#                   regenerated report (component report), apart because
#                   the report's plots are drawn with cairo, which brings X
#                   libraries a station that runs the tester in a terminal
#                   does not need
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vespran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package build strips the binaries itself (packaging/CMakeLists.txt).
if(NOT VESP_PACKAGE)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tester report)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_TESTER_PACKAGE_NAME vespran)
set(CPACK_DEBIAN_REPORT_PACKAGE_NAME vespran-report)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vespran Tester developers <vespran@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each description's first line is its summary.
set(CPACK_DEBIAN_TESTER_DESCRIPTION
    "self-tests of extrasensory perception with cards and coin flips
The Vespran Tester registers test subjects and runs sessions with them:
three card-guessing tests with five symbols in sets of 25 cards
(clairvoyance, precognition, telepathy), a psychokinesis test with runs of
generated coin flips, a result summary with a verdict against chance, a
baseline run of the random generator and cumulative-deviation plots.
.
It shows the PC's 80 x 25 colour text screen and graphics modes in any
terminal or in a desktop window, and reads and writes the PC program's data
files as they are. The report program is in vespran-report.")
set(CPACK_DEBIAN_REPORT_DESCRIPTION
    "statistics, exports and publication of the Vespran Tester's sessions
vspreport reads the data directory of the Vespran Tester, self-tests of
extrasensory perception with cards and coin flips, and gives exact
statistics per session and per subject; it exports the recorded sessions
as text, CSV, JSON and static HTML with plots, and verifies the session
journal against the files.
.
vspstudy seals study protocols into the journal before their first session
and takes their looks only where the protocol plans them (vsptest3 --study
runs the study's sessions).
.
vspsync publishes the closed sessions, with a regenerated report, to a git
remote (vsptest3 --publish runs it after every session).")
# A default installation brings the report and publication too; one
# without recommended packages (a station in a terminal that does not
# publish) brings no display library.
set(CPACK_DEBIAN_TESTER_PACKAGE_RECOMMENDS vespran-report)
# The window draws with code page 437 console fonts: the package's own
# where the build found them, else the system's.
if(NOT VESP_FONTS_BUNDLED)
  set(CPACK_DEBIAN_TESTER_PACKAGE_RECOMMENDS "vespran-report, console-data")
endif()

# The binaries whose libraries each package depends on (and, for the
# tester, the module whose libraries it recommends).
set(tester_depends "")
foreach(program vsptest3 vssetup3)
  if(TARGET ${program})
    list(APPEND tester_depends "$<TARGET_FILE:${program}>")
  endif()
endforeach()
set(tester_recommends "")
if(TARGET vespran-window)
  list(APPEND tester_recommends "$<TARGET_FILE:vespran-window>")
endif()
set(report_depends "")
foreach(program vspreport vspstudy vspsync)
  if(TARGET ${program})
    list(APPEND report_depends "$<TARGET_FILE:${program}>")
  endif()
endforeach()
set(CPACK_VESP_BINARY_LISTS ${CMAKE_BINARY_DIR}/packaging/shlibdeps-binaries.cmake)
file(
  GENERATE
  OUTPUT ${CPACK_VESP_BINARY_LISTS}
  CONTENT
    "set(VESP_TESTER_DEPENDS_ON \"${tester_depends}\")\nset(VESP_TESTER_RECOMMENDS \"${tester_recommends}\")\nset(VESP_REPORT_DEPENDS_ON \"${report_depends}\")\n"
)
set(CPACK_VESP_SHLIBDEPS_DIR ${CMAKE_BINARY_DIR}/packaging/shlibdeps)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/shlibdeps.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
