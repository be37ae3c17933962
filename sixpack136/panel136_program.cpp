#include "sixpack136/panel136_program.h"

#include "glpanel/textures.h"

Form1 Panel136Program::Form() const {
  Form1 form{"Proyecto Zerafin 1.36 - OpenGL.", 320, 213, 1000};
  // This program's window set-up leaves the depth function at its default.
  form.sets_depth_function = false;
  return form;
}

bool Panel136Program::LoadPanelTextures() {
  std::vector<std::uint32_t>& names = TextureNames();
  names.resize(kTextureCount136);
  bool loaded = false;
  for (int slot = 0; slot < kTextureCount136; ++slot) {
    PixelBuffer pixels;
    std::int32_t height = 0, width = 0;
    if (LoadBitmapPixels(kTextureFiles136[slot], pixels, height, width)) {
      MakeTexture(names[slot], pixels, width, height);
      loaded = true;
    }
  }
  return loaded;
}

bool Panel136Program::DrawPanel() {
  const Reads136 reads = ReadPass136(link_);
  const DrawList list = BuildFrame136(reads, state_);
  ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
  return true;
}
