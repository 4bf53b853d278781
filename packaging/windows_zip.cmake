# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows archive build-windows/vespran-VERSION-windows-x64.zip: the
# programs, the help files and the manuals, the window's fonts, a
# README-WINDOWS.txt, the licences. The help files are built by the Linux
# build (VESP_LINUX_BUILD), whose help compiler runs on the build machine.

# The two console fonts the window draws with (console-data's, GPL-2+),
# unpacked beside the programs, where the programs look for them (the
# Windows build reads no gzip), and their licence beside them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(WINDOW_FONTS)
foreach(font default8x16 default8x9)
  find_file(VESP_FONT_${font} ${font}.psf.gz PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${font}.psf
                     COMMAND ${GZIP_PROGRAM} -dc ${VESP_FONT_${font}} > ${CMAKE_BINARY_DIR}/${font}.psf
                     DEPENDS ${VESP_FONT_${font}} COMMENT "Unpacking the console font ${font}" VERBATIM)
  list(APPEND WINDOW_FONTS ${CMAKE_BINARY_DIR}/${font}.psf)
endforeach()
set(FONTS_LICENCE ${CMAKE_BINARY_DIR}/fonts-licence.txt)
set(GPL2_TEXT /usr/share/common-licenses/GPL-2)
add_custom_command(OUTPUT ${FONTS_LICENCE}
                   COMMAND ${CMAKE_COMMAND} -E cat ${CMAKE_SOURCE_DIR}/packaging/fonts-licence.txt ${GPL2_TEXT} > ${FONTS_LICENCE}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/fonts-licence.txt ${GPL2_TEXT} VERBATIM)
add_custom_target(window_fonts ALL DEPENDS ${WINDOW_FONTS} ${FONTS_LICENCE})
set(VESP_LINUX_BUILD "" CACHE PATH "A Linux build of this tree, whose help files go into the Windows archive")
if(NOT VESP_LINUX_BUILD)
  message(STATUS "No VESP_LINUX_BUILD: the Windows archive is not made (make windows gives it)")
  return()
endif()
find_program(GROFF_PROGRAM groff REQUIRED)

set(ZIP_NAME vespran-${PROJECT_VERSION}-windows-x64)
set(ZIP_ROOT ${CMAKE_BINARY_DIR}/zip/${ZIP_NAME})
set(ZIP_FILE ${CMAKE_BINARY_DIR}/${ZIP_NAME}.zip)
configure_file(${CMAKE_SOURCE_DIR}/packaging/README-WINDOWS.txt.in ${CMAKE_BINARY_DIR}/README-WINDOWS.txt @ONLY)
set(ZIP_COPIES
  ${VESP_LINUX_BUILD}/VESPRAN.HLP ${VESP_LINUX_BUILD}/VESPRAN.INX
  ${CMAKE_SOURCE_DIR}/doc/VSPUSER3.DOC ${CMAKE_SOURCE_DIR}/doc/READ_ME.1ST ${CMAKE_SOURCE_DIR}/doc/vspreport.schema.json
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/README-WINDOWS.txt
  ${WINDOW_FONTS} ${FONTS_LICENCE})
set(ZIP_PROGRAMS vspreport vspstudy vsptest3 vssetup3)
# The licences of what is linked in: libgcrypt and libgpg-error, the
# mingw-w64 runtime with its threads, and GCC's runtime libraries, as
# Debian's packages of them state them; and console-data's, of the fonts.
set(ZIP_LICENCES libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev mingw-w64-common gcc-mingw-w64-base console-data)

set(commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip COMMAND ${CMAKE_COMMAND} -E make_directory ${ZIP_ROOT})
foreach(program ${ZIP_PROGRAMS})
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${ZIP_ROOT}/)
  # The manual page as plain text, for readers without man.
  list(APPEND commands COMMAND ${GROFF_PROGRAM} -man -Tutf8 -P-c -P-b -P-u ${CMAKE_SOURCE_DIR}/doc/man/${program}.1 >
       ${ZIP_ROOT}/${program}.txt)
endforeach()
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${ZIP_COPIES} ${ZIP_ROOT}/)
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${ZIP_ROOT}/licences)
foreach(package ${ZIP_LICENCES})
  set(file /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The Windows archive needs ${file} (the package ${package})")
  endif()
  list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${file} ${ZIP_ROOT}/licences/${package}.txt)
endforeach()
# Every entry with one time stamp, so that the archive is the same from
# build to build.
list(APPEND commands COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip ${CMAKE_COMMAND} -E tar cf ${ZIP_FILE}
     --format=zip --mtime=2000-01-01 ${ZIP_NAME})
add_custom_command(OUTPUT ${ZIP_FILE} ${commands}
                   DEPENDS ${ZIP_PROGRAMS} ${ZIP_COPIES} ${CMAKE_SOURCE_DIR}/packaging/README-WINDOWS.txt.in
                   COMMENT "Packing ${ZIP_NAME}.zip" VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${ZIP_FILE})
