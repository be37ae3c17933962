// zerafinGL136: the six-pack panel 1.36, with the masked attitude indicator.
#include "forms/display_start.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack136/panel136_program.h"

namespace {
const DisplayProgramInfo kInfo{
    "zerafinGL136", "The six-pack panel 1.36, a cockpit display of Zerafin.",
    "The six-pack panel 1.36 in OpenGL: the six instruments of 1.35, with an attitude\n"
    "indicator built from masked layers."};
}  // namespace

int main(int argc, char** argv) {
  // The panel keeps a reference to the link, so the link must outlive it; the panel itself lives
  // on main's stack until RunPanelProgram returns.
  Panel136Program panel(ProcessLink());
  return RunPanelProgram(panel, argc, argv, kInfo);
}
