// zerafinGL135: the six-pack panel 1.35.
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack135/panel135_program.h"

int main() {
  Panel135Program panel(ProcessLink());
  return RunPanelProgram(panel);
}
