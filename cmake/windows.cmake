# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows build takes from the build machine: the header-only
# libraries. Their folders are reached through an include directory of the
# build's own that links to them alone, so that no header of the build
# machine's C library is ever seen by the mingw compiler.
set(VESP_HEADER_LIBRARIES ${CMAKE_BINARY_DIR}/header-libraries)
file(REMOVE_RECURSE ${VESP_HEADER_LIBRARIES})
file(MAKE_DIRECTORY ${VESP_HEADER_LIBRARIES})
foreach(folder boost nlohmann CLI toml++)
  if(NOT IS_DIRECTORY /usr/include/${folder})
    message(FATAL_ERROR "The Windows build needs the headers in /usr/include/${folder} (make setup installs them)")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${VESP_HEADER_LIBRARIES}/${folder} SYMBOLIC)
endforeach()

# The targets the find modules give on Linux, over that directory.
foreach(target Boost::boost nlohmann_json::nlohmann_json CLI11::CLI11 tomlplusplus::tomlplusplus)
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VESP_HEADER_LIBRARIES})
endforeach()

# mingw-w64's localtime_r and gmtime_r (over localtime_s and gmtime_s).
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
# The Windows headers without their min and max macros.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
# printf with the C99 conversions (%zu), not the old C runtime's.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
