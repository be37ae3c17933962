#include "sixpack135/panel135_program.h"

#include "glpanel/textures.h"

Form1 Panel135Program::Form() const {
  return Form1{"Proyecto Zerafin 1.35 - OpenGL.", 320, 213, 1};
}

bool Panel135Program::LoadPanelTextures() {
  std::vector<std::uint32_t>& names = TextureNames();
  names.resize(kTextureCount135);
  bool loaded = false;
  for (int slot = 0; slot < kTextureCount135; ++slot) {
    PixelBuffer pixels;
    std::int32_t height = 0, width = 0;
    if (LoadBitmapPixels(kTextureFiles135[slot], pixels, height, width)) {
      MakeTexture(names[slot], pixels, width, height);
      loaded = true;
    }
  }
  return loaded;
}

bool Panel135Program::DrawPanel() {
  const Reads135 reads = ReadPass135(link_);
  const DrawList list = BuildFrame135(reads, state_);
  ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
  return true;
}

void Panel135Program::Timer1Tick() { HeadingStep(link_, state_.PanelHeading); }
