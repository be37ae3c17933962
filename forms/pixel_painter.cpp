/*
 * Keeps a canvas of four-byte pixels in memory and draws rectangles, pictures and text into it.
 * Resize sets up the buffer the drawing methods share; each of them first cuts its area to the
 * canvas, because At checks no bounds, and then writes row by row. Pixels copies the result out
 * without alpha.
 */
#include "forms/pixel_painter.h"

#include <algorithm>

void PixelPainter::Resize(int width, int height) {
  // At least one pixel a side, so Resize(0, -5) gives a 1 x 1 canvas.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  // Alpha is set once here; DrawPicture and DrawText write only the three colours and rely on it.
  for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

Picture PixelPainter::Pixels() const {
  Picture p;
  p.width = width_;
  p.height = height_;
  p.rgb.resize(static_cast<std::size_t>(width_) * height_ * 3);
  for (std::size_t i = 0, j = 0; i < pixels_.size(); i += 4, j += 3) {
    p.rgb[j] = pixels_[i];
    p.rgb[j + 1] = pixels_[i + 1];
    p.rgb[j + 2] = pixels_[i + 2];
  }
  return p;
}

void PixelPainter::FillRect(const PixelRect& rect, Colour colour) {
  const PixelRect area = Intersect(rect, {0, 0, width_, height_});
  if (area.Empty()) return;
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(RedOf(colour)),
                                 static_cast<std::uint8_t>(GreenOf(colour)),
                                 static_cast<std::uint8_t>(BlueOf(colour)), 255};
  for (int y = area.y; y < area.y + area.h; ++y) {
    std::uint8_t* to = At(area.x, y);
    for (int i = 0; i < area.w; ++i, to += 4) std::copy(pixel, pixel + 4, to);
  }
}

void PixelPainter::DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) {
  if (picture.width <= 0 || picture.height <= 0) return;
  const PixelRect area =
      Intersect(Intersect(clip, {x, y, picture.width, picture.height}), {0, 0, width_, height_});
  if (area.Empty()) return;
  for (int row = area.y; row < area.y + area.h; ++row) {
    // The cut area is taken back to picture coordinates: drawn at x = -5, the row starts at
    // picture column 5.
    const std::uint8_t* from =
        &picture.rgb[(static_cast<std::size_t>(row - y) * picture.width + (area.x - x)) * 3];
    std::uint8_t* to = At(area.x, row);
    for (int i = 0; i < area.w; ++i, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

void PixelPainter::DrawText(const std::string& text, const FontDesc& font, Colour colour,
                            Alignment alignment, const PixelRect& box, const PixelRect& clip) {
  // Calling an empty std::function would throw, so a painter without fonts draws no text.
  if (text.empty() || !fonts_) return;
  const TrueTypeFont* face = fonts_(font);
  if (face == nullptr) return;
  const TextImage image = face->Render(text, FontEmPixels(font.size_pt));
  if (image.width <= 0) return;
  // The line's image from the box's top, aligned across it, as the desktop puts it.
  const int left = box.x + AlignedTextLeft(alignment, box.w, image.width), top = box.y;
  // The box only places the text; what cuts it off is the clip and the canvas.
  const PixelRect area =
      Intersect(Intersect(clip, {left, top, image.width, image.height}), {0, 0, width_, height_});
  if (area.Empty()) return;
  const int ink[3] = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
  for (int y = area.y; y < area.y + area.h; ++y) {
    const std::uint8_t* cover =
        &image.coverage[static_cast<std::size_t>(y - top) * image.width + (area.x - left)];
    std::uint8_t* to = At(area.x, y);
    for (int i = 0; i < area.w; ++i, to += 4) {
      // Coverage from 0 to 255 mixes ink with what is there, and 127 rounds to nearest: ink 200
      // over 100 at 128 gives (25600 + 12700 + 127) / 255 = 150.
      const int a = cover[i];
      if (a == 0) continue;
      for (int c = 0; c < 3; ++c)
        to[c] = static_cast<std::uint8_t>((ink[c] * a + to[c] * (255 - a) + 127) / 255);
    }
  }
}
