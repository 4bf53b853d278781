# Included by cpack before it builds the package: the package's
# dependencies, found by dpkg-shlibdeps from the shared libraries the files
# need. The programs' become Depends; those of a module the programs load
# only for some runs (the window's) become Recommends, so the package
# installs and runs in a terminal without them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_VESP_BINARY_LISTS})
set(work ${CPACK_VESP_SHLIBDEPS_DIR})
file(REMOVE_RECURSE ${work})
# dpkg-shlibdeps reads debian/control from where it runs.
file(WRITE ${work}/debian/control "")
set(arguments -O)
foreach(binary ${VESP_DEPENDS_ON})
  list(APPEND arguments -e${binary})
endforeach()
if(VESP_RECOMMENDS)
  list(APPEND arguments -dRecommends)
  foreach(binary ${VESP_RECOMMENDS})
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
string(REGEX MATCH "shlibs:Recommends=([^\n]*)" ignored "${substvars}")
if(CMAKE_MATCH_1 AND CPACK_DEBIAN_PACKAGE_RECOMMENDS)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}, ${CMAKE_MATCH_1}")
elseif(CMAKE_MATCH_1)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
endif()
