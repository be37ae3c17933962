# The hashes the page's session is made of (web/zerafin_net.js): @noble/hashes, at the version
# package-lock.json beside this file pins, installed by `npm ci` (which checks every file it
# fetches against the lock file's integrity hash) into the build folder, and its browser files
# copied into bin/web/vendor/noble-hashes/, beside the displays.
find_program(ZERAFIN_NPM npm)
if(NOT ZERAFIN_NPM)
  message(FATAL_ERROR "npm not found: the web build installs @noble/hashes with it "
                      "(scripts/install_deps.sh web)")
endif()
set(_npm_dir ${CMAKE_BINARY_DIR}/npm)
set(_npm_stamp ${_npm_dir}/node_modules/.zerafin-stamp)
set(_noble ${_npm_dir}/node_modules/@noble/hashes)
set(_vendor ${CMAKE_BINARY_DIR}/bin/web/vendor/noble-hashes)
# What hmac(sha512) and sha256 import, and the licence that goes with them.
set(_noble_files hmac.js sha2.js _md.js _u64.js utils.js LICENSE)
add_custom_command(
  OUTPUT ${_npm_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_npm_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/package.json
          ${CMAKE_CURRENT_LIST_DIR}/package-lock.json ${_npm_dir}
  COMMAND ${ZERAFIN_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${_npm_stamp}
  WORKING_DIRECTORY ${_npm_dir}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/package.json ${CMAKE_CURRENT_LIST_DIR}/package-lock.json
  COMMENT "npm ci: @noble/hashes as package-lock.json pins it"
  VERBATIM)
set(_vendored)
foreach(file IN LISTS _noble_files)
  add_custom_command(OUTPUT ${_vendor}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${_noble}/${file} ${_vendor}/${file}
                     DEPENDS ${_npm_stamp} VERBATIM)
  list(APPEND _vendored ${_vendor}/${file})
endforeach()
add_custom_target(web_vendor ALL DEPENDS ${_vendored})
