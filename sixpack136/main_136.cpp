// zerafinGL136: the six-pack panel 1.36, with the masked attitude indicator.
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "sixpack136/panel136_program.h"

int main() {
  Panel136Program panel(ProcessLink());
  return RunPanelProgram(panel);
}
