#include "vor/vor_program.h"

#include "glpanel/textures.h"

Form1 VorProgram::Form() const {
  return Form1{"Proyecto Zerafin - Sistema VOR & ADF 1.01", 320, 267, 1000};
}

bool VorProgram::LoadPanelTextures() {
  LoadTextureSet(kTexturesVor);
  // A bitmap that cannot be loaded ends the program inside the loader.
  return true;
}

bool VorProgram::DrawPanel() {
  ReadsVor reads = ReadPassVor(link_);
  reads.no_data = NoData();
  DrawPass(BuildFrameVor(reads, state_));
  return true;
}
