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

enable_language(RC)
# The programs' icon, packed from the icon's pictures at the sizes Windows
# shows (the title bar, the taskbar, Explorer's views).
find_program(ICOTOOL_PROGRAM icotool)
if(NOT ICOTOOL_PROGRAM)
  message(FATAL_ERROR "The Windows build needs icotool to pack the programs' icon (make setup installs icoutils)")
endif()
set(VESP_ICON_FILE ${CMAKE_BINARY_DIR}/vespran.ico)
set(VESP_ICON_PICTURES)
foreach(size 16 32 48)
  list(APPEND VESP_ICON_PICTURES ${CMAKE_SOURCE_DIR}/packaging/icons/vespran-${size}.png)
endforeach()
set(VESP_ICON_LARGE ${CMAKE_SOURCE_DIR}/packaging/icons/vespran-256.png)
add_custom_command(OUTPUT ${VESP_ICON_FILE}
                   COMMAND ${ICOTOOL_PROGRAM} -c -o ${VESP_ICON_FILE} ${VESP_ICON_PICTURES} --raw=${VESP_ICON_LARGE}
                   DEPENDS ${VESP_ICON_PICTURES} ${VESP_ICON_LARGE} COMMENT "Packing the programs' icon" VERBATIM)
add_custom_target(windows_icon DEPENDS ${VESP_ICON_FILE})

# Gives target the icon and a version resource that describes it as
# program (whose manual page's NAME line says what it does).
function(vesp_windows_resources target program)
  file(STRINGS ${CMAKE_SOURCE_DIR}/doc/man/${program}.1 name_line REGEX "^${program} \\\\- ")
  if(NOT name_line)
    message(FATAL_ERROR "doc/man/${program}.1 has no NAME line to describe the program")
  endif()
  string(REGEX REPLACE "^${program} \\\\- " "" description "${name_line}")
  string(REPLACE "\\" "" description "${description}")
  string(SUBSTRING "${description}" 0 1 first)
  string(SUBSTRING "${description}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(VESP_PROGRAM ${program})
  set(VESP_PROGRAM_DESCRIPTION "${first}${rest}")
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows-program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VESP_ICON_FILE})
  add_dependencies(${target} windows_icon)
endfunction()
