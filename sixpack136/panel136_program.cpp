#include "sixpack136/panel136_program.h"

#include "glpanel/textures.h"
#include "sixpack/sixpack_instruments.h"
#include "zerafin_programs.h"

Form1 Panel136Program::Form() const {
  Form1 form{Listed("zerafinGL136").title, 320, 213, 1000};
  // This program's window set-up leaves the depth function at its default.
  form.sets_depth_function = false;
  return form;
}

bool Panel136Program::LoadPanelTextures() { return LoadTextureSet(kTextures136); }

bool Panel136Program::DrawPanel() {
  Reads136 reads = ReadPass136(link_);
  reads.no_data = NoData();
  DrawList frame = BuildFrame136(reads, state_);
  // Placed by the settings, an instrument may lie over the attitude indicator, whose masks
  // multiply what is beneath them: then every layer is drawn, in order.
  if (!InstrumentPlaces.empty()) {
    for (DrawOp& op : frame) op.base = false;
  }
  PlaceFrame(frame, kSixpackInstruments);
  DrawPass(frame);
  return true;
}
