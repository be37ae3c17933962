# The packages users download, made by CPack (`--target package`):
#   Windows  build/<preset>/Zerafin-<version>-win32.zip or -win64.zip: one folder with the five
#            programs (stripped), their pictures and README.txt.
#   Linux    build/<preset>/zerafin_<version>_<arch>.deb: the programs and their pictures in
#            /usr/lib/zerafin, commands in /usr/bin and menu entries for the four displays.
set(CPACK_PACKAGE_NAME zerafin)
set(CPACK_PACKAGE_VENDOR "Proyecto Zerafin")
set(CPACK_PACKAGE_CONTACT "Proyecto Zerafin <maintainers@zerafin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cockpit displays for home-built flight-simulator cockpits")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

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
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
      "ZerafinRADIO (the radio stack), zerafinGL135 and zerafinGL136 (the six-pack panels)\n"
      "and zerafinGLVOR (VOR and ADF heads) read live aircraft data over the simulator\n"
      "link; zerafinSIM stands in for the simulator's interface module (demo flight,\n"
      "recordings, FlightGear).")
  # The libraries the programs link (the same names on amd64 and arm64), Mesa's drivers so
  # the panels draw on any display, and the font the radio's labels ask for.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libsdl2-2.0-0 (>= 2.0.12), libsdl2-ttf-2.0-0 (>= 2.0.15), libfontconfig1 (>= 2.13), libx11-6, libgl1, libglu1-mesa | libglu1, libgl1-mesa-dri, fonts-liberation")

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
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION share/doc/zerafin RENAME copyright)
endif()

include(CPack)
