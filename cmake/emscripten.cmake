# Web browsers: WebAssembly from Debian's Emscripten (3.1.6, /usr/bin/emcc), over Emscripten's
# own CMake platform file. Emscripten's tools run on node and need Debian's JavaScript modules:
# the web preset sets NODE_PATH=/usr/share/nodejs (a node of another source does not look there).
set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten CACHE PATH "Emscripten's folder")
if(NOT EXISTS ${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "Emscripten not found in ${EMSCRIPTEN_ROOT_PATH}: install emscripten "
                      "(scripts/install_deps.sh)")
endif()
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
