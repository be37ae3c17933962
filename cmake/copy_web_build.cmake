# Copies the web build's displays (NAME.js, NAME.wasm, NAME.data for each of NAMES) and its
# vendor/ folder from FROM into TO, those that are there; run at every build, so a web build
# made later is picked up.
#   cmake -DFROM=DIR -DTO=DIR "-DNAMES=a;b" [-DPAGES=DIR] -P cmake/copy_web_build.cmake
# With -DPAGES=DIR, first the pages themselves (web/), those that changed, so an edited page is
# served after the next build even when zerafinSIM itself was not linked again.
if(IS_DIRECTORY "${PAGES}")
  file(GLOB_RECURSE _pages RELATIVE "${PAGES}" LIST_DIRECTORIES false "${PAGES}/*")
  foreach(page IN LISTS _pages)
    get_filename_component(_dir "${TO}/${page}" DIRECTORY)
    file(MAKE_DIRECTORY "${_dir}")
    file(COPY_FILE "${PAGES}/${page}" "${TO}/${page}" ONLY_IF_DIFFERENT)
  endforeach()
endif()
if(NOT IS_DIRECTORY "${FROM}")
  return()
endif()
foreach(name IN LISTS NAMES)
  foreach(ext js wasm data)
    if(EXISTS "${FROM}/${name}.${ext}")
      file(MAKE_DIRECTORY "${TO}")
      file(COPY_FILE "${FROM}/${name}.${ext}" "${TO}/${name}.${ext}" ONLY_IF_DIFFERENT)
    endif()
  endforeach()
endforeach()
# What the pages' scripts load (the hashes of zerafin_net.js), as the web build put it there.
if(IS_DIRECTORY "${FROM}/vendor")
  file(COPY "${FROM}/vendor" DESTINATION "${TO}")
endif()
