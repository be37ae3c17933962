// zerafinGLVOR: two VOR heads and an ADF.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "vor/vor_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGLVOR", "Sistema VOR & ADF 1.01, a cockpit display of Zerafin.",
    "Sistema VOR & ADF 1.01 in OpenGL: two VOR heads (the upper one with a glideslope bar)\n"
    "and an ADF.\n"
    "\n"
    "At start it asks \"Pantalla Completa?\": Yes runs full screen (800 x 600), No in a window\n"
    "(a settings file may answer for it). F1 switches between a window and full screen, Escape or\n"
    "the close box ends it. Without the simulator it draws a red OFF flag over each instrument and\n"
    "tries the link again about once a second."};
}  // namespace

int main(int argc, char** argv) {
  VorProgram panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
