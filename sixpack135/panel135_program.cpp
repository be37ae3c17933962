/*
 * Each pass reads the link, builds a frame while updating state_, places the instruments and
 * draws; Timer1Tick updates the same PanelHeading between passes.
 */
#include "sixpack135/panel135_program.h"

#include "glpanel/textures.h"
#include "sixpack/sixpack_instruments.h"
#include "zerafin_programs.h"

Form1 Panel135Program::Form() const {
  return Form1{Listed("zerafinGL135").title, 320, 213, 1};
}

bool Panel135Program::LoadPanelTextures() { return LoadTextureSet(kTextures135); }

bool Panel135Program::DrawPanel() {
  Reads135 reads = ReadPass135(link_);
  // Asked after the reads, so a failure in this pass counts.
  reads.no_data = NoData();
  DrawList frame = BuildFrame135(reads, state_);
  PlaceFrame(frame, kSixpackInstruments);
  DrawPass(frame);
  return true;
}

void Panel135Program::Timer1Tick() { HeadingStep(link_, state_.PanelHeading); }
