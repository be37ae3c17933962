// The radio stack Picture1 holds before the load event: drawn here so the program needs no
// file for it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "radio/frm_main.h"

namespace {

constexpr int kW = 320, kH = 240;

struct Canvas {
  Picture p;
  Canvas() {
    p.width = kW;
    p.height = kH;
    p.rgb.assign(kW * kH * 3, 0);
  }
  void Blend(int x, int y, Colour c, double alpha) {
    if (x < 0 || y < 0 || x >= kW || y >= kH || alpha <= 0) return;
    alpha = std::min(alpha, 1.0);
    std::uint8_t* q = &p.rgb[(y * kW + x) * 3];
    const int rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
    for (int i = 0; i < 3; ++i)
      q[i] = static_cast<std::uint8_t>(q[i] + (rgb[i] - q[i]) * alpha + 0.5);
  }
  void Fill(int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Blend(i, j, c, 1.0);
  }
};

// Coverage of pixel (x, y) by a rounded rectangle, sampled 4 x 4 for smooth corners.
double RoundedCoverage(int x, int y, double x0, double y0, double x1, double y1, double r) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
      if (px < x0 || px > x1 || py < y0 || py > y1) continue;
      const double cx = std::clamp(px, x0 + r, x1 - r), cy = std::clamp(py, y0 + r, y1 - r);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r) ++inside;
    }
  }
  return inside / 16.0;
}

// A 5 x 7 face for the printed words; each row is five bits, the leftmost the highest.
struct Glyph {
  char c;
  std::uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
};

// Prints `word` with its top-left corner at (x, y), each dot 2 x 2 pixels.
void PrintWord(Canvas& c, const char* word, int x, int y, Colour colour) {
  for (; *word != 0; ++word, x += 12) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != *word) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.rows[row] & (0x10 >> col)) c.Fill(x + 2 * col, y + 2 * row, 2, 2, colour);
    }
  }
}

}  // namespace

Picture BuiltInRadioPicture() {
  Canvas c;
  const Colour grey = Rgb(128, 128, 128), white = Rgb(255, 255, 255);
  const Colour brown = Rgb(200, 166, 118), ink = Rgb(58, 38, 18), black = Rgb(0, 0, 0);
  c.Fill(0, 0, kW, kH, grey);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      c.Blend(x, y, white, RoundedCoverage(x, y, 3, 3, kW - 3, kH - 3, 16));
      c.Blend(x, y, brown, RoundedCoverage(x, y, 9, 9, kW - 9, kH - 9, 11));
    }
  }
  // The six boxes, 65 x 25 like the labels and two pixels wider all round (NAV1's label
  // covers only the top of its box).
  const struct {
    int x, y;
  } boxes[] = {{88, 32}, {88, 88}, {216, 32}, {216, 88}, {216, 136}, {216, 184}};
  for (const auto& b : boxes) c.Fill(b.x - 2, b.y - 2, 65 + 4, 25 + 4, black);
  PrintWord(c, "COM1", 26, 38, ink);
  PrintWord(c, "NAV1", 162, 38, ink);
  PrintWord(c, "COM2", 26, 94, ink);
  PrintWord(c, "NAV2", 162, 94, ink);
  PrintWord(c, "TRANSPONDER", 26, 142, ink);
  PrintWord(c, "ADF", 26, 190, ink);
  return std::move(c.p);
}
