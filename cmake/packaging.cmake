# The packages users download, made by CPack (`--target package`):
#   Windows  build/<preset>/Zerafin-<version>-win32.zip or -win64.zip: one folder with the five
#            programs (stripped), their pictures, README.txt, LICENSE.txt and
#            THIRD-PARTY-NOTICES.txt.
#   Linux    build/<preset>/zerafin_<version>_<arch>.deb: the programs and their pictures in
#            /usr/lib/zerafin, commands in /usr/bin with a man page each, menu entries with
#            icons for the four displays and the demo, the licences in the copyright file.
# Who answers for the package: a release sets its own (-DZERAFIN_MAINTAINER="Name <address>").
set(ZERAFIN_MAINTAINER "Proyecto Zerafin <zerafin@proyecto-zerafin.org>" CACHE STRING
    "The packages' maintainer, as Debian's Maintainer field: Name <address>")
set(CPACK_PACKAGE_NAME zerafin)
set(CPACK_PACKAGE_VENDOR "Proyecto Zerafin")
set(CPACK_PACKAGE_CONTACT "${ZERAFIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cockpit displays for home-built flight-simulator cockpits")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

# The cockpit's first layout, beside the programs: every display of the list side by side, no
# start question, each window's place remembered where it closes. ./run.sh starts the cockpit
# with a copy of it, and the package's demo and menu entries too.
set(_cockpit_place_ZerafinRADIO "20 20")
set(_cockpit_place_zerafinGL135 "360 20")
set(_cockpit_place_zerafinGL136 "360 290")
set(_cockpit_place_zerafinGLVOR "20 290")
string(CONCAT _cockpit "; The cockpit laid out side by side. Move a window and it opens there the next time;\n"
                "; delete this file for the first layout again. README.md describes every key.\n")
foreach(name IN LISTS ZERAFIN_DISPLAYS)
  if(NOT DEFINED _cockpit_place_${name})
    message(FATAL_ERROR "no place in the cockpit's first layout for ${name} (cmake/packaging.cmake)")
  endif()
  string(REPLACE " " ";" _xy "${_cockpit_place_${name}}")
  list(GET _xy 0 _x)
  list(GET _xy 1 _y)
  string(APPEND _cockpit "\n[${ZERAFIN_PROGRAM_${name}_SECTION}]\n")
  if(ZERAFIN_PROGRAM_${name}_KIND STREQUAL "panel")
    string(APPEND _cockpit "fullscreen = no\n")
  endif()
  string(APPEND _cockpit "x = ${_x}\ny = ${_y}\nremember = yes\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cockpit.ini CONTENT "${_cockpit}")

# What zerafinSIM --http serves: its web folder as the build put it together in bin/web (the
# pages, the web build's displays when that build was there, and the gzip copy of each), as
# plain files. Without the network (no --http) the pages alone, as they stand.
function(zerafin_install_web destination)
  if(ZERAFIN_NET)
    install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/web/ DESTINATION ${destination}
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  else()
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/ DESTINATION ${destination})
  endif()
endfunction()

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_bits win64)
    set(ZERAFIN_BITS_TEXT "64-bit Windows")
  else()
    set(_bits win32)
    set(ZERAFIN_BITS_TEXT "32-bit Windows")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Zerafin-${PROJECT_VERSION}-${_bits})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Windows users read it in Notepad: CR LF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in
                 ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  # The licence asks to travel with every copy; so do the libraries' notices.
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt
                 ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
                ${PROJECT_BINARY_DIR}/packaging/THIRD-PARTY-NOTICES.txt DESTINATION .)
  # The radio's font in the web folder is under the GPL version 2, whose text travels with it.
  configure_file(/usr/share/common-licenses/GPL-2 ${PROJECT_BINARY_DIR}/packaging/GPL-2.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/GPL-2.txt DESTINATION .)
  # The pages of zerafinSIM --http, in web\ beside the programs.
  zerafin_install_web(web)
else()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(_arch arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(_arch amd64)
  else()
    set(_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_arch})
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "ZerafinRADIO (the radio stack), zerafinGL135 and zerafinGL136 (the six-pack\n"
      "panels) and zerafinGLVOR (VOR and ADF heads) read live aircraft data over the\n"
      "simulator link; zerafinSIM stands in for the simulator's interface module (demo\n"
      "flight, recordings, FlightGear).")
  # The libraries the programs link (the same names on amd64 and arm64), Mesa's drivers so
  # the panels draw on any display, and the font the radio's labels ask for.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libsdl2-2.0-0 (>= 2.0.12), libsdl2-ttf-2.0-0 (>= 2.0.15), libfontconfig1 (>= 2.13), libx11-6, libgl1, libglu1-mesa | libglu1, libgl1-mesa-dri, fonts-liberation, libinih1 (>= 53), libsodium23 (>= 1.0.18)")

  # Commands in /usr/bin: the panels and zerafinSIM find their files through their own path;
  # the radio reads GRUPORADIO.JPG from the folder it runs in, so its command starts it there.
  set(_gen ${PROJECT_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${_gen}/bin)
  foreach(program IN LISTS ZERAFIN_PROGRAMS)
    if(ZERAFIN_PROGRAM_${program}_KIND STREQUAL "radio")
      file(WRITE ${_gen}/bin/${program}
           "#!/bin/sh\n# Starts the radio in its own folder, where its picture lies.\n"
           "cd /usr/lib/zerafin && exec ./${program} \"$@\"\n")
      install(PROGRAMS ${_gen}/bin/${program} DESTINATION bin)
    else()
      file(CREATE_LINK ../lib/zerafin/${program} ${_gen}/bin/${program} SYMBOLIC)
      install(FILES ${_gen}/bin/${program} DESTINATION bin)
    endif()
  endforeach()
  install(FILES packaging/zerafin-radio.desktop packaging/zerafin-gl135.desktop
                packaging/zerafin-gl136.desktop packaging/zerafin-glvor.desktop
                packaging/zerafin-demo.desktop
          DESTINATION share/applications)
  # The demo starts every display of the list of programs.
  string(REPLACE ";" " " ZERAFIN_DISPLAY_WORDS "${ZERAFIN_DISPLAYS}")
  configure_file(packaging/zerafin-demo ${_gen}/zerafin-demo @ONLY)
  install(PROGRAMS ${_gen}/zerafin-demo DESTINATION bin)
  # The demo's and the menu entries' layout, and what starts a display from the menu with it.
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/cockpit.ini DESTINATION share/zerafin)
  # The pages of zerafinSIM --http (it looks for them in ../../share/zerafin/web from lib/zerafin).
  zerafin_install_web(share/zerafin/web)
  install(PROGRAMS packaging/zerafin-start DESTINATION lib/zerafin)
  foreach(icon radio gl135 gl136 glvor demo)
    install(FILES packaging/icons/zerafin-${icon}.png
            DESTINATION share/icons/hicolor/48x48/apps)
  endforeach()

  # The copyright file: Zerafin's licence, then the libraries' notices.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt _notices)
  file(WRITE ${_gen}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: Zerafin\n\nFiles: *\nCopyright: 2026 Proyecto Zerafin\nLicense: Expat\n"
       "Comment: Zerafin's own licence, then the notices of the libraries it is built with.\n\n"
       "License: Expat\n")
  foreach(_text _licence _notices)
    string(REGEX REPLACE "\n\n" "\n.\n" _body "${${_text}}")
    string(REGEX REPLACE "\n" "\n " _body "${_body}")
    file(APPEND ${_gen}/copyright " ${_body}\n")
  endforeach()
  install(FILES ${_gen}/copyright DESTINATION share/doc/zerafin)

  # A Debian changelog, as a package without one has no history for its users.
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${_gen}/changelog
       "zerafin (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Release ${PROJECT_VERSION}; what changed is in the project's CHANGELOG.md.\n\n"
       " -- ${ZERAFIN_MAINTAINER}  ${_date}\n")
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(OUTPUT ${_gen}/changelog.gz
                     COMMAND ${GZIP_PROGRAM} -9nkf ${_gen}/changelog
                     DEPENDS ${_gen}/changelog)

  # A man page for each command, made from its --help with help2man (the cross builds run the
  # programs under their emulator).
  find_program(HELP2MAN_PROGRAM help2man)
  set(_man_pages)
  if(HELP2MAN_PROGRAM)
    set(_run ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(_name_ZerafinRADIO "the radio stack of a home-built cockpit")
    set(_name_zerafinGL135 "the six-pack panel 1.35 of a home-built cockpit")
    set(_name_zerafinGL136 "the six-pack panel 1.36 of a home-built cockpit")
    set(_name_zerafinGLVOR "the VOR and ADF heads of a home-built cockpit")
    set(_name_zerafinSIM "the stand-in for the simulator's interface module")
    set(_name_zerafin-demo "the Zerafin cockpit flying zerafinSIM's demo flight")
    foreach(command ZerafinRADIO zerafinGL135 zerafinGL136 zerafinGLVOR zerafinSIM zerafin-demo)
      if(command STREQUAL "zerafin-demo")
        set(_exe ${_gen}/zerafin-demo)
        set(_depends ${_exe} zerafinSIM)
        set(_env env PATH=$<TARGET_FILE_DIR:zerafinSIM>:$ENV{PATH})
      else()
        set(_exe "$<TARGET_FILE:${command}>")
        set(_depends ${command})
        set(_env)
        if(_run)
          # help2man runs the program itself: through a wrapper that starts the emulator.
          set(_exe ${_gen}/run-${command})
          file(GENERATE OUTPUT ${_exe} CONTENT
               "#!/bin/sh\nexec ${_run} $<TARGET_FILE:${command}> \"$@\"\n"
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
        endif()
      endif()
      add_custom_command(OUTPUT ${_gen}/man/${command}.1.gz
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/man
                         COMMAND ${_env} ${HELP2MAN_PROGRAM} --no-info --section=1
                                 --source=Zerafin "--name=${_name_${command}}" --output=${_gen}/man/${command}.1 ${_exe}
                         COMMAND ${GZIP_PROGRAM} -9nf ${_gen}/man/${command}.1
                         DEPENDS ${_depends} VERBATIM)
      list(APPEND _man_pages ${_gen}/man/${command}.1.gz)
    endforeach()
    install(FILES ${_man_pages} DESTINATION share/man/man1)
  else()
    message(STATUS "help2man not found: the package gets no man pages")
  endif()
  add_custom_target(package_docs ALL DEPENDS ${_gen}/changelog.gz ${_man_pages})
  install(FILES ${_gen}/changelog.gz DESTINATION share/doc/zerafin)
endif()

include(CPack)
