// zerafinGLVOR: two VOR heads and an ADF.
#include "glpanel/panel.h"
#include "link/sim_link.h"
#include "vor/vor_program.h"

int main() {
  VorProgram panel(ProcessLink());
  return RunPanelProgram(panel);
}
