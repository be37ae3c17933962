#include "vor/vor_program.h"

#include "glpanel/textures.h"

Form1 VorProgram::Form() const {
  return Form1{"Proyecto Zerafin - Sistema VOR & ADF 1.01", 320, 267, 1000};
}

bool VorProgram::LoadPanelTextures() {
  std::vector<std::uint32_t>& names = TextureNames();
  names.resize(kTextureCountVor);
  for (int slot = 0; slot < kTextureCountVor; ++slot) {
    PixelBuffer pixels;
    std::int32_t height = 0, width = 0;
    if (LoadBitmapPixels(kTextureFilesVor[slot], pixels, height, width)) {
      MakeTexture(names[slot], pixels, width, height);
    }
  }
  // A bitmap that cannot be loaded ends the program inside the loader.
  return true;
}

bool VorProgram::DrawPanel() {
  const ReadsVor reads = ReadPassVor(link_);
  const DrawList list = BuildFrameVor(reads, state_);
  ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
  return true;
}
