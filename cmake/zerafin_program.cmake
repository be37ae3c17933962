# zerafin_program(TARGET "description"): marks TARGET as one of the programs users get. It is
# installed (into the package's program folder, beside the pictures) and, on Windows, carries a
# version resource with project(VERSION) and the description.
if(WIN32)
  set(ZERAFIN_PROGRAM_DIR .)
else()
  set(ZERAFIN_PROGRAM_DIR lib/zerafin)
endif()

function(zerafin_program target description)
  if(WIN32)
    set(ZERAFIN_RC_NAME ${target})
    set(ZERAFIN_RC_DESCRIPTION "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${ZERAFIN_PROGRAM_DIR})
endfunction()
