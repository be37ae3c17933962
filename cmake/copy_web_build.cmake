# Copies the web build's displays (NAME.js, NAME.wasm, NAME.data for each of NAMES) from FROM
# into TO, those that are there; run at every build, so a web build made later is picked up.
#   cmake -DFROM=DIR -DTO=DIR "-DNAMES=a;b" -P cmake/copy_web_build.cmake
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
