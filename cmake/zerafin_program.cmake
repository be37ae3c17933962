# zerafin_program(TARGET "description"): marks TARGET as one of the programs users get (it must
# be in the list of programs, cmake/programs.cmake). It is
# installed (into the package's program folder, beside the pictures) and, on Windows, carries a
# version resource with project(VERSION) and the description.
if(WIN32)
  set(ZERAFIN_PROGRAM_DIR .)
else()
  set(ZERAFIN_PROGRAM_DIR lib/zerafin)
endif()

function(zerafin_program target description)
  if(NOT target IN_LIST ZERAFIN_PROGRAMS)
    message(FATAL_ERROR "zerafin_program(${target}): ${target} is not in the list of programs, "
                        "cmake/programs.cmake")
  endif()
  set_property(GLOBAL PROPERTY ZERAFIN_PROGRAM_MARKED_${target} TRUE)
  if(WIN32)
    set(ZERAFIN_RC_NAME ${target})
    set(ZERAFIN_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  endif()
  if(EMSCRIPTEN)
    _zerafin_web_program(${target})
    return()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${ZERAFIN_PROGRAM_DIR})
endfunction()

# A display in the browser: bin/web/TARGET.js, .wasm and .data, the .data holding its pictures
# in the folder the program runs from (/zerafin, platform/web/page_web.h), and the program's
# name as its argv[0] (the settings' section and the name on its lines).
function(_zerafin_web_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/web)
  set(pre_js ${CMAKE_CURRENT_BINARY_DIR}/${target}_pre.js)
  file(CONFIGURE OUTPUT ${pre_js} CONTENT "Module['thisProgram'] = '/zerafin/${target}';\n")
  target_link_options(${target} PRIVATE "SHELL:--pre-js ${pre_js}")
  set(depends ${pre_js})
  foreach(picture IN LISTS ZERAFIN_PROGRAM_${target}_PICTURES)
    set(file ${PROJECT_SOURCE_DIR}/assets/${picture})
    target_link_options(${target} PRIVATE "SHELL:--preload-file ${file}@/zerafin/${picture}")
    list(APPEND depends ${file})
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
