// zerafinGL135: the six-pack panel 1.35.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack135/panel135_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGL135", "The six-pack panel 1.35, a cockpit display of Zerafin.",
    "The six-pack panel 1.35 in OpenGL: airspeed, attitude, altimeter, turn coordinator,\n"
    "heading and vertical speed, read from the simulator's interface module.\n"
    "\n"
    "At start it asks \"Pantalla Completa?\": Yes runs full screen (800 x 600), No in a window\n"
    "(a settings file may answer for it). F1 switches between a window and full screen, Escape or\n"
    "the close box ends it. Without the simulator it draws a red OFF flag over each instrument and\n"
    "tries the link again about once a second."};
}  // namespace

int main(int argc, char** argv) {
  Panel135Program panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
