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
  install(TARGETS ${target} RUNTIME DESTINATION ${ZERAFIN_PROGRAM_DIR})
endfunction()
