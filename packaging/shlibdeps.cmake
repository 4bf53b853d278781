# SPDX-License-Identifier: GPL-3.0-or-later
# Included by cpack before it builds the packages: each package's
# dependencies, found by dpkg-shlibdeps from the shared libraries its files
# need. The programs' become Depends; those of a module the tester loads
# only for some runs (the window's) become Recommends, so the package
# installs and runs in a terminal without them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_VESP_BINARY_LISTS})

# Sets <out>_DEPENDS and <out>_RECOMMENDS from dpkg-shlibdeps for the given
# binaries.
function(vesp_shlibdeps out depends_on recommends)
  set(work ${CPACK_VESP_SHLIBDEPS_DIR}/${out})
  file(REMOVE_RECURSE ${work})
  # dpkg-shlibdeps reads debian/control from where it runs.
  file(WRITE ${work}/debian/control "")
  set(arguments -O)
  foreach(binary ${depends_on})
    list(APPEND arguments -e${binary})
  endforeach()
  if(recommends)
    list(APPEND arguments -dRecommends)
    foreach(binary ${recommends})
      list(APPEND arguments -e${binary})
    endforeach()
  endif()
  execute_process(
    COMMAND dpkg-shlibdeps ${arguments}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE substvars
    ERROR_VARIABLE complaints
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed (${status}): ${complaints}")
  endif()
  string(REGEX MATCH "shlibs:Depends=([^\n]*)" ignored "${substvars}")
  set(${out}_DEPENDS "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(REGEX MATCH "shlibs:Recommends=([^\n]*)" ignored "${substvars}")
  set(${out}_RECOMMENDS "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

vesp_shlibdeps(TESTER "${VESP_TESTER_DEPENDS_ON}" "${VESP_TESTER_RECOMMENDS}")
set(CPACK_DEBIAN_TESTER_PACKAGE_DEPENDS "${TESTER_DEPENDS}")
if(TESTER_RECOMMENDS)
  set(CPACK_DEBIAN_TESTER_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_TESTER_PACKAGE_RECOMMENDS}, ${TESTER_RECOMMENDS}")
endif()
if(VESP_REPORT_DEPENDS_ON)
  vesp_shlibdeps(REPORT "${VESP_REPORT_DEPENDS_ON}" "")
  set(CPACK_DEBIAN_REPORT_PACKAGE_DEPENDS "${REPORT_DEPENDS}")
endif()
