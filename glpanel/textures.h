#pragma once
// Bitmaps beside the program become textures; every instrument layer is drawn as a gauge quad.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "glpanel/instrument.h"

struct Picture;

// A bitmap's pixels: width * height * 3 bytes, bottom row first, left to right, red-green-blue.
struct PixelBuffer {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> bytes;
};

// The program's own folder, where the panel bitmaps lie.
std::string ProgramFolder();

// Loads <program folder><separator><name> into buffer. A missing or unreadable file ends the
// program with a message naming the file; when it returns it returns true.
bool LoadBitmapPixels(const std::string& name, PixelBuffer& buffer, std::int32_t& height,
                      std::int32_t& width);
// Fills buffer from a decoded picture (bottom row first).
void ReadPicturePixels(const Picture& picture, PixelBuffer& buffer, std::int32_t& height,
                       std::int32_t& width);
// Needs the GL window's context current: a new texture name in `slot`, level 0 from buffer.
void MakeTexture(std::uint32_t& slot, const PixelBuffer& buffer, std::int32_t width,
                 std::int32_t height);
// Binds the texture and draws the unit gauge quad (-1,-1,1)..(1,1,1).
void DrawGaugeQuad(std::uint32_t texture_name);
// The knob layers' quad: the gauge quad scaled by 0.1, (-0.1,-0.1,0.1)..(0.1,0.1,0.1).
void DrawKnobQuad(std::uint32_t texture_name);
// The horizon plane's quad: twice as wide as the gauge quad, in its plane, (-2,-2,1)..(2,2,1).
void DrawHorizonQuad(std::uint32_t texture_name);

// Hooks of the panel program: `before_load` runs before every bitmap load (the program makes its
// picture source on the first); `on_failure` reports an unreadable bitmap and ends the program
// (by default through the platform's message box). Empty functions restore the defaults.
void SetBitmapLoadHooks(std::function<void()> before_load,
                        std::function<void(const std::string& error)> on_failure);

// The panel's texture names, one slot per bitmap; the panel sizes it once at start.
std::vector<std::uint32_t>& TextureNames();

// A panel's LoadPanelTextures: sizes TextureNames to the set and, in slot order, loads each
// bitmap with LoadBitmapPixels and makes it the slot's texture (the pixels are released after
// every file). True when at least one bitmap was loaded. Needs the GL window's context current.
bool LoadTextureSet(std::span<const TextureFile> set);
