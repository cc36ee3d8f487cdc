# Installation and the Debian package.
#
#   cmake --install build [--prefix /usr/local]     programs, manual pages,
#                                                   desktop entry, MIME type
#   (cd build && cpack -G DEB)                      vok_<version>_<arch>.deb
#
# The programs go to bin/ (vok-panel, the interactive vok that vok starts,
# beside vok). An installed vok finds its directory not writable
# and keeps vok.ini under $XDG_CONFIG_HOME/vok; zav starts the vok beside it.
# Job files (*.zav) get the MIME type application/x-zav-job, which the desktop
# entry opens with zav in a terminal, run in the job file's folder.

include(GNUInstallDirs)

set(_vok_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(_vok_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_vok_generated})

# `make install` and cpack build only what is installed, not every test and
# benchmark (build vok and zav first; cmake --install never builds).
if(NOT DEFINED CMAKE_SKIP_INSTALL_ALL_DEPENDENCY)
  set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
endif()

foreach(_vok_program vok vok-panel zav)
  if(TARGET ${_vok_program})
    install(TARGETS ${_vok_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# A stripped install (`cmake --install --strip`, and the package) also drops
# the compilers' version notes in .comment, as Debian strips its programs.
find_program(VOK_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(VOK_OBJCOPY)
  install(CODE "set(_vok_objcopy \"${VOK_OBJCOPY}\")
set(_vok_bindir \"${CMAKE_INSTALL_BINDIR}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(_vok_program vok vok-panel zav)
        set(_vok_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_vok_bindir}/${_vok_program}")
        if(EXISTS "${_vok_file}")
          execute_process(COMMAND "${_vok_objcopy}" --remove-section=.comment "${_vok_file}"
            RESULT_VARIABLE _vok_result)
          if(NOT _vok_result EQUAL 0)
            message(FATAL_ERROR "objcopy could not drop .comment from ${_vok_file}")
          endif()
        endif()
      endforeach()
    endif()
  ]])
endif()

# Manual pages, compressed as Debian ships them.
find_program(VOK_GZIP gzip)
set(_vok_manpages)
foreach(_vok_page vok.1 zav.1)
  if(VOK_GZIP)
    add_custom_command(
      OUTPUT ${_vok_generated}/${_vok_page}.gz
      COMMAND ${VOK_GZIP} -9 -n -c ${_vok_packaging}/${_vok_page} > ${_vok_generated}/${_vok_page}.gz
      DEPENDS ${_vok_packaging}/${_vok_page}
      VERBATIM)
    list(APPEND _vok_manpages ${_vok_generated}/${_vok_page}.gz)
  else()
    list(APPEND _vok_manpages ${_vok_packaging}/${_vok_page})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${_vok_manpages})
install(FILES ${_vok_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# vok-panel is vok's interactive mode, described in vok(1).
file(WRITE ${_vok_generated}/vok-panel.1 ".so man1/vok.1\n")
if(VOK_GZIP)
  add_custom_command(
    OUTPUT ${_vok_generated}/vok-panel.1.gz
    COMMAND ${VOK_GZIP} -9 -n -c ${_vok_generated}/vok-panel.1 > ${_vok_generated}/vok-panel.1.gz
    DEPENDS ${_vok_generated}/vok-panel.1
    VERBATIM)
  add_custom_target(manpage_links ALL DEPENDS ${_vok_generated}/vok-panel.1.gz)
  add_dependencies(manpages manpage_links)
  install(FILES ${_vok_generated}/vok-panel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${_vok_generated}/vok-panel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# A double-clicked job file opens through zav-open, which runs zav in the job
# file's folder: the measurement files a job lists are named relative to it,
# and zav keeps zav.ini there. zav-open finds zav by the relative
# path from its own directory; the desktop entry names zav-open by the path
# of the prefix in force when installing (`--prefix`, or /usr in the package).
set(VOK_OPENER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vok)
file(RELATIVE_PATH VOK_OPENER_TO_BIN
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/vok ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${_vok_packaging}/zav-open.in ${_vok_generated}/zav-open @ONLY)
install(PROGRAMS ${_vok_generated}/zav-open DESTINATION ${VOK_OPENER_DIR})
install(CODE "set(_vok_opener_dir \"${VOK_OPENER_DIR}\")
set(_vok_template \"${_vok_packaging}/zav.desktop.in\")
set(_vok_desktop \"${_vok_generated}/zav.desktop\")")
install(CODE [[
  if(IS_ABSOLUTE "${_vok_opener_dir}")
    set(VOK_OPENER "${_vok_opener_dir}/zav-open")
  else()
    set(VOK_OPENER "${CMAKE_INSTALL_PREFIX}/${_vok_opener_dir}/zav-open")
  endif()
  # The Exec key takes a path with blanks or quoting characters in double
  # quotes, with ", `, $ and backslash escaped, and the key's own backslash
  # escape on top.
  if(VOK_OPENER MATCHES "[ \t\"`$\\\\]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _vok_quoted "${VOK_OPENER}")
    string(REPLACE "\\" "\\\\" _vok_quoted "${_vok_quoted}")
    set(VOK_OPENER_EXEC "\"${_vok_quoted}\"")
  else()
    set(VOK_OPENER_EXEC "${VOK_OPENER}")
  endif()
  configure_file("${_vok_template}" "${_vok_desktop}" @ONLY)
]])
install(FILES ${_vok_generated}/zav.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_vok_packaging}/zav-job.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's reference pages and pictures, where its links find them.
file(GLOB _vok_docs ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${_vok_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The udev rule that keeps ModemManager off the instrument's port for
# `vok --sweep`: an example for the user to copy to /etc/udev/rules.d, not
# installed as a rule (vok names it when the port is busy).
install(FILES ${PROJECT_SOURCE_DIR}/examples/60-vok-pocket-vna.rules
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The licence in the machine-readable form Debian reads (packaging/copyright
# repeats LICENSE), and the changelog, which gets an entry for every version,
# compressed without a name or time stamp so that the same text gives the same
# bytes.
install(FILES ${_vok_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(STRINGS ${_vok_packaging}/changelog _vok_changelog_head LIMIT_COUNT 1)
if(NOT _vok_changelog_head MATCHES "^vok \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top: "
    "add one before packaging this version")
endif()
if(VOK_GZIP)
  add_custom_command(
    OUTPUT ${_vok_generated}/changelog.gz
    COMMAND ${VOK_GZIP} -9 -n -c ${_vok_packaging}/changelog > ${_vok_generated}/changelog.gz
    DEPENDS ${_vok_packaging}/changelog
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${_vok_generated}/changelog.gz)
  add_dependencies(manpages changelog)
  install(FILES ${_vok_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${_vok_packaging}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# A direct install (no DESTDIR, so not a staging or packaging run) refreshes
# the desktop's MIME and application databases when their tools are there.
# The Debian package leaves this to the dpkg triggers of shared-mime-info and
# desktop-file-utils.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(_vok_update_mime update-mime-database)
    find_program(_vok_update_desktop update-desktop-database)
    if(_vok_update_mime)
      execute_process(COMMAND ${_vok_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime"
        RESULT_VARIABLE _vok_ignored OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_vok_update_desktop)
      execute_process(COMMAND ${_vok_update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications"
        RESULT_VARIABLE _vok_ignored OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])

# Debian package.
#
# The Maintainer field and the address in packaging/changelog name whoever
# builds and answers for the package; set it when configuring:
#   cmake -S . -B build -DVOK_PACKAGE_MAINTAINER="Name <address>"
set(_vok_default_maintainer "vok and zav maintainers <maintainers@vok-zav.org>")
set(VOK_PACKAGE_MAINTAINER "${_vok_default_maintainer}"
  CACHE STRING "Maintainer field of the Debian package: Name <address>")
# A build folder configured before the default had an address keeps the old
# stand-in, which Debian's checker rejects: move it to the default.
if(VOK_PACKAGE_MAINTAINER STREQUAL "vok maintainers <vok@localhost>")
  set_property(CACHE VOK_PACKAGE_MAINTAINER PROPERTY VALUE "${_vok_default_maintainer}")
endif()
if(NOT VOK_PACKAGE_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$"
   OR VOK_PACKAGE_MAINTAINER MATCHES "[@.](localhost|localdomain|local|invalid|test|example)>$"
   OR VOK_PACKAGE_MAINTAINER MATCHES "[@.]example\\.(com|net|org)>$")
  message(FATAL_ERROR "VOK_PACKAGE_MAINTAINER is '${VOK_PACKAGE_MAINTAINER}': it needs the "
    "form 'Name <user@host.domain>' with a host that mail reaches, not a stand-in")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vok)
set(CPACK_PACKAGE_VENDOR "the vok and zav authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VOK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "soil permittivity and conductivity from two-rod probe impedance")
# The summary above becomes the first line of the Description field.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"vok reads the impedance that a vector network analyser measured on a
two-rod probe pushed into the ground (Touchstone .s1p/.s2p files or
impedance tables), removes the effects of the connection and fits a
transmission-line model of the buried rods at every frequency: relative
permittivity, conductivity, loss tangent and skin depth. It runs as a
terminal panel with a plot window, or as a batch converter.

zav runs vok over the measurements listed in a job file (*.zav) and
prints the minimum, weighted average and maximum per frequency.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Report pictures are set in DejaVu Sans (without it, in the font fontconfig picks).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, fonts-dejavu-core")
# Install with DESTDIR and the prefix /usr itself, which the desktop entry
# then names.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

# vok is a static position-independent program (see vok/CMakeLists.txt).
# Debian's checker takes every position-independent ELF file without a
# list of needed libraries for a shared library that forgot to name them
# (shared-library-lacks-prerequisites); vok is a program, complete in itself,
# so the tag does not apply to it and the package says so to the checker.
if(TARGET vok)
  get_target_property(_vok_link_options vok LINK_OPTIONS)
  if("-static-pie" IN_LIST _vok_link_options)
    install(FILES ${_vok_packaging}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vok)
  endif()
endif()

# dpkg-shlibdeps reads the libraries the programs link (ncurses, the C
# library) and writes versioned dependencies; without it, the packages of
# Debian 12 are named by hand.
find_program(VOK_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VOK_FILE_COMMAND file)
# SDL2 is loaded at run time when a plot window opens, and cairo when a
# report picture is drawn, so no tool sees them among the linked libraries:
# they are named here.
if(VOK_DPKG_SHLIBDEPS AND VOK_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libcairo2 (>= 1.16)")
else()
  if("${CURSES_LIBRARIES}" MATCHES "ncursesw")
    set(_vok_ncurses libncursesw6)
  else()
    set(_vok_ncurses libncurses6)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libsdl2-2.0-0 (>= 2.0.12), libcairo2 (>= 1.16), ${_vok_ncurses} (>= 6), libtinfo6 (>= 6)")
endif()
include(CPack)
