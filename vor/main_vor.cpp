// zerafinGLVOR: two VOR heads and an ADF.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "vor/vor_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGLVOR", "Sistema VOR & ADF 1.01, a cockpit display of Zerafin.",
    "Sistema VOR & ADF 1.01 in OpenGL: two VOR heads (the upper one with a glideslope bar)\n"
    "and an ADF. Right and Left turn the upper course knob (C1), Up and Down the lower one (C2),\n"
    "PageUp and PageDown the ADF's card; the wheel or a drag over a knob turns it too."};
}  // namespace

int main(int argc, char** argv) {
  // The panel is a local of main, so it lasts until RunPanelProgram has returned, and that call's
  // result is the exit code. ProcessLink() is called first because the constructor takes its
  // result.
  VorProgram panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
