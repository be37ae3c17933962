/*
 * Registers the knobs at construction, then for each frame reads the simulator, builds a draw list
 * from the values and kept state, and draws it.
 */
#include "vor/vor_program.h"

#include "common/program_name.h"
#include "glpanel/textures.h"
#include "zerafin_programs.h"

namespace {
void SayOnStderr(const std::string& text) { ErrorLine(text); }
}  // namespace

VorProgram::VorProgram(SimLink& link)
    : link_(link),
      keys_(controls_, kVorDefaultKeys),
      inputs_(controls_, keys_, SayOnStderr) {
  // The key bindings and input router were constructed on controls_ before these knobs were added.
  AddVorControls(controls_);
  controls_.report = SayOnStderr;
}

Form1 VorProgram::Form() const {
  return Form1{Listed("zerafinGLVOR").title, 320, 267, 1000};
}

bool VorProgram::LoadPanelTextures() {
  LoadTextureSet(kTexturesVor);
  // A bitmap that cannot be loaded ends the program inside the loader.
  return true;
}

bool VorProgram::DrawPanel() {
  ReadsVor reads = ReadPassVor(link_);
  // Asked after the reads, so a failure in this pass flags this same frame.
  reads.no_data = NoData();
  DrawPass(BuildFrameVor(reads, state_));
  return true;
}
