// zerafinGL136: the six-pack panel 1.36, with the masked attitude indicator.
#include "glpanel/ogl_utils.h"
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack136/panel136_program.h"

int main() {
  // This program's window set-up leaves the depth function at its default.
  ProcessOglUtils().SetsDepthFunction = false;
  Panel136Program panel(ProcessLink());
  return RunPanelProgram(panel);
}
