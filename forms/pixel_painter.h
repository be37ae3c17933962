#pragma once
// A painter over pixels in memory, for a backend that draws the form itself and only hands
// finished pixels to the screen (the browser's canvas): four bytes a pixel, red, green, blue
// and an opaque alpha, top row first; text from TrueType files (forms/text_raster.h), laid out
// as the desktop's text.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "forms/forms.h"
#include "forms/text_raster.h"

class PixelPainter : public Painter {
 public:
  // The font a label's face is drawn in, or nullptr (its text is then not drawn).
  using FontFor = std::function<const TrueTypeFont*(const FontDesc&)>;
  explicit PixelPainter(FontFor fonts) : fonts_(std::move(fonts)) {}

  // A new size, all black.
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::uint8_t* Rgba() const { return pixels_.data(); }
  // The pixels as a picture (RGB).
  Picture Pixels() const;

  void FillRect(const PixelRect& rect, Colour colour) override;
  void DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) override;
  void DrawText(const std::string& text, const FontDesc& font, Colour colour, Alignment alignment,
                const PixelRect& box, const PixelRect& clip) override;

 private:
  std::uint8_t* At(int x, int y) {
    return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  }
  FontFor fonts_;
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
};
