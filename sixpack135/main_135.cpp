// zerafinGL135: the six-pack panel 1.35.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack135/panel135_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGL135", "The six-pack panel 1.35, a cockpit display of Zerafin.",
    "The six-pack panel 1.35 in OpenGL: airspeed, attitude, altimeter, turn coordinator,\n"
    "heading and vertical speed, read from the simulator's interface module."};
}  // namespace

// The panel is a local of main, so it lasts for the whole run; what RunPanelProgram returns
// becomes the exit code of the process.
int main(int argc, char** argv) {
  Panel135Program panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
