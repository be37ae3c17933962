# The programs users get: the one list that the settings (their sections), the window titles,
# packaging, run.sh and the tests take. A program that zerafin_program() installs must be in
# it, and every program in it must be built, or the configuration fails.
#
#   zerafin_listed_program(NAME KIND kind [SECTION section] [TITLE "window title"]
#                          [PICTURES file...] [INSTRUMENTS name...])
#     KIND      radio or panel (a display: a window and a section in the settings file), or
#               tool (neither)
#     SECTION   its section in zerafin.ini (the displays)
#     TITLE     its window's title, as the code sets it and the tests look for it
#     PICTURES  the pictures it loads, beside it (the radio: from the folder it runs in)
#     INSTRUMENTS  the panel's instruments that its settings section may place one by one
#               (`airspeed = X Y SIZE`, glpanel/placement.h)
#
# From the list the configuration writes `generated/zerafin_programs.h` (the table for the
# code) and `bin/zerafin_programs.sh` (for the scripts, beside the programs).

set(ZERAFIN_PROGRAMS "")
function(zerafin_listed_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KIND;SECTION;TITLE" "PICTURES;INSTRUMENTS")
  if(NOT arg_KIND MATCHES "^(radio|panel|tool)$")
    message(FATAL_ERROR "program ${name}: KIND is radio, panel or tool, not '${arg_KIND}'")
  endif()
  if(NOT arg_KIND STREQUAL "tool" AND (arg_SECTION STREQUAL "" OR arg_TITLE STREQUAL ""))
    message(FATAL_ERROR "program ${name}: a display needs a SECTION and a TITLE")
  endif()
  if(name IN_LIST ZERAFIN_PROGRAMS)
    message(FATAL_ERROR "program ${name} is listed twice")
  endif()
  set(ZERAFIN_PROGRAMS ${ZERAFIN_PROGRAMS} ${name} PARENT_SCOPE)
  set(ZERAFIN_PROGRAM_${name}_KIND "${arg_KIND}" PARENT_SCOPE)
  set(ZERAFIN_PROGRAM_${name}_SECTION "${arg_SECTION}" PARENT_SCOPE)
  set(ZERAFIN_PROGRAM_${name}_TITLE "${arg_TITLE}" PARENT_SCOPE)
  set(ZERAFIN_PROGRAM_${name}_PICTURES "${arg_PICTURES}" PARENT_SCOPE)
  set(ZERAFIN_PROGRAM_${name}_INSTRUMENTS "${arg_INSTRUMENTS}" PARENT_SCOPE)
endfunction()

# --- the list ------------------------------------------------------------------------------

zerafin_listed_program(ZerafinRADIO KIND radio SECTION ZerafinRADIO
  TITLE "Proyecto Zerafin RADIO 1.0"
  PICTURES GRUPORADIO.JPG)
zerafin_listed_program(zerafinGL135 KIND panel SECTION zerafinGL135
  TITLE "Proyecto Zerafin 1.35 - OpenGL."
  PICTURES Directional_Gyro_Card.BMP Directional_Gyro_Mask.BMP airspeed24.BMP barramiles.BMP
           altimetro.BMP barracien.BMP Directional_Gyro_Background.BMP actitudfondo.BMP
           actitudplano.BMP actitudbars.BMP actitudbank.BMP VerticalSpeed.BMP fondoangulo.BMP
           angulo.BMP barradiezmil.BMP
  INSTRUMENTS airspeed attitude altimeter turn heading vertical_speed)
zerafin_listed_program(zerafinGL136 KIND panel SECTION zerafinGL136
  TITLE "Proyecto Zerafin 1.36 - OpenGL."
  PICTURES actitudbank.BMP actitudplano.BMP actitudbankmask.BMP actitudbarsmask.BMP
           actitudbars.BMP actitudplanomask.BMP Directional_Gyro_Card.BMP
           Directional_Gyro_Mask.BMP actitudfondo.BMP altimetro.BMP barracien.BMP
           barramiles.BMP VerticalSpeed.BMP fondoangulo.BMP angulo.BMP airspeed24.BMP
           barradiezmil.BMP
  INSTRUMENTS airspeed attitude altimeter turn heading vertical_speed)
zerafin_listed_program(zerafinGLVOR KIND panel SECTION zerafinGLVOR
  TITLE "Proyecto Zerafin - Sistema VOR & ADF 1.01"
  PICTURES Direc2.BMP Direc3.BMP Direc5.BMP Directional3.BMP diregyromask.BMP vor2barra.BMP
           OBS.BMP)
zerafin_listed_program(zerafinSIM KIND tool)

# --- what the list is made into ------------------------------------------------------------

set(ZERAFIN_DISPLAYS "")
set(ZERAFIN_PANELS "")
foreach(name IN LISTS ZERAFIN_PROGRAMS)
  if(NOT ZERAFIN_PROGRAM_${name}_KIND STREQUAL "tool")
    list(APPEND ZERAFIN_DISPLAYS ${name})
  endif()
  if(ZERAFIN_PROGRAM_${name}_KIND STREQUAL "panel")
    list(APPEND ZERAFIN_PANELS ${name})
  endif()
endforeach()

# A C++ string literal of a text (backslashes and quotes escaped).
function(_zerafin_cxx_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
# The items of a list as the initialiser of a C++ array of strings ("a", "b", ); nullptr for none.
function(_zerafin_cxx_strings out)
  set(items "")
  foreach(item IN LISTS ARGN)
    string(APPEND items "\"${item}\", ")
  endforeach()
  if(items STREQUAL "")
    set(items "nullptr")
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
# A shell word of a text, in single quotes.
function(_zerafin_sh_word out text)
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

set(_pictures "")
set(_rows "")
set(_sh_rows "")
foreach(name IN LISTS ZERAFIN_PROGRAMS)
  set(kind ${ZERAFIN_PROGRAM_${name}_KIND})
  string(SUBSTRING ${kind} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${kind} 1 -1 rest)
  _zerafin_cxx_string(section "${ZERAFIN_PROGRAM_${name}_SECTION}")
  _zerafin_cxx_string(title "${ZERAFIN_PROGRAM_${name}_TITLE}")
  _zerafin_cxx_strings(files ${ZERAFIN_PROGRAM_${name}_PICTURES})
  list(LENGTH ZERAFIN_PROGRAM_${name}_PICTURES count)
  string(APPEND _pictures "inline constexpr const char* kPicturesOf_${name}[] = {${files}};\n")
  _zerafin_cxx_strings(instruments ${ZERAFIN_PROGRAM_${name}_INSTRUMENTS})
  list(LENGTH ZERAFIN_PROGRAM_${name}_INSTRUMENTS instrument_count)
  string(APPEND _pictures
         "inline constexpr const char* kInstrumentsOf_${name}[] = {${instruments}};\n")
  string(APPEND _rows "    {\"${name}\", ProgramKind::k${first}${rest}, ${section}, ${title},\n"
                      "     {kPicturesOf_${name}, std::size_t{${count}}},\n"
                      "     {kInstrumentsOf_${name}, std::size_t{${instrument_count}}}},\n")

  string(REPLACE ";" " " sh_pictures "${ZERAFIN_PROGRAM_${name}_PICTURES}")
  _zerafin_sh_word(sh_title "${ZERAFIN_PROGRAM_${name}_TITLE}")
  _zerafin_sh_word(sh_section "${ZERAFIN_PROGRAM_${name}_SECTION}")
  string(APPEND _sh_rows "ZERAFIN_KIND[${name}]=${kind}\n"
                         "ZERAFIN_SECTION[${name}]=${sh_section}\n"
                         "ZERAFIN_TITLE[${name}]=${sh_title}\n"
                         "ZERAFIN_PICTURES[${name}]='${sh_pictures}'\n")
endforeach()
string(REPLACE ";" " " _sh_all "${ZERAFIN_PROGRAMS}")
string(REPLACE ";" " " _sh_displays "${ZERAFIN_DISPLAYS}")
string(REPLACE ";" " " _sh_panels "${ZERAFIN_PANELS}")

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/zerafin_programs.h @ONLY CONTENT [[
#pragma once
// The programs users get, from cmake/programs.cmake (generated: edit the list there).

#include <cstddef>
#include <span>
#include <string_view>

enum class ProgramKind { kRadio, kPanel, kTool };

struct ListedProgram {
  const char* name;
  ProgramKind kind;
  const char* section;  // its section in zerafin.ini ("" for a tool)
  const char* title;    // its window's title ("" for a tool)
  std::span<const char* const> pictures;
  // The instruments its settings may place one by one (glpanel/placement.h).
  std::span<const char* const> instruments;
  constexpr bool IsDisplay() const { return kind != ProgramKind::kTool; }
};

@_pictures@
inline constexpr ListedProgram kListedPrograms[] = {
@_rows@};

// The listed program of that name; a name that is not listed does not compile where the
// result must be constant.
consteval const ListedProgram& Listed(std::string_view name) {
  for (const ListedProgram& p : kListedPrograms) {
    if (name == p.name) return p;
  }
  throw "not a listed program: add it to cmake/programs.cmake";
}
]])

file(CONFIGURE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/zerafin_programs.sh @ONLY CONTENT [[
# The programs users get, from cmake/programs.cmake (generated: edit the list there). Sourced
# by run.sh and the test scripts: ". BIN_DIR/zerafin_programs.sh".
ZERAFIN_PROGRAMS=(@_sh_all@)
ZERAFIN_DISPLAYS=(@_sh_displays@)
ZERAFIN_PANELS=(@_sh_panels@)
declare -gA ZERAFIN_KIND ZERAFIN_SECTION ZERAFIN_TITLE ZERAFIN_PICTURES
@_sh_rows@]])

# zerafin_program() refuses a target that is not listed; this checks the other way round, once
# every folder has been read: each of the programs named (those this platform builds) is built.
function(zerafin_check_listed_programs)
  foreach(name IN LISTS ARGN)
    get_property(marked GLOBAL PROPERTY ZERAFIN_PROGRAM_MARKED_${name})
    if(NOT marked)
      message(FATAL_ERROR "program ${name} is listed in cmake/programs.cmake, but no "
                          "zerafin_program(${name} ...) builds it")
    endif()
  endforeach()
endfunction()
