// zerafinGL136: the six-pack panel 1.36, with the masked attitude indicator.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack136/panel136_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGL136", "The six-pack panel 1.36, a cockpit display of Zerafin.",
    "The six-pack panel 1.36 in OpenGL: the six instruments of 1.35, with an attitude\n"
    "indicator built from masked layers.\n"
    "\n"
    "At start it asks \"Pantalla Completa?\": Yes runs full screen (800 x 600), No in a window\n"
    "(a settings file may answer for it). F1 switches between a window and full screen, Escape or\n"
    "the close box ends it. Without the simulator it draws a red OFF flag over each instrument and\n"
    "tries the link again about once a second."};
}  // namespace

int main(int argc, char** argv) {
  Panel136Program panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
