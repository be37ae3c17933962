/*
 * Turns a line of UTF-8 text into an 8-bit coverage image at a given em size in pixels, using
 * stb_truetype. Load has to succeed first; until then text measures 0 by 0 and renders as an empty
 * image. Measure and Render share one layout step, so their sizes agree. That step decodes the
 * text, takes glyph metrics from a cache keyed by code point and size, and sets each glyph on a
 * whole pixel. Coverage is rasterised only when a glyph is first rendered.
 */
#include "forms/text_raster.h"

#include <algorithm>
#include <cmath>

// Only ever given the font file the program ships with.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

std::vector<std::uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  constexpr std::uint32_t kReplacement = 0xFFFD;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte's top bits give the number of bytes to follow: 0xC3 gives 1, 0xE2 gives 2,
    // 0xF0 gives 3. A stray continuation byte such as 0x80 gives 0 and is replaced.
    const int more = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    if (more == 0 || i + more >= text.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits. For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
    std::uint32_t cp = b & (0x3F >> more);
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c >> 6) != 2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kLeast[more] || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF) {
      out.push_back(kReplacement);
      // Steps over the lead byte alone, so the bytes after it are judged afresh: ED A0 80 yields
      // three replacements.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += more + 1;
  }
  return out;
}

struct TrueTypeFont::Info {
  stbtt_fontinfo font{};
  int ascender = 0, descender = 0;  // font units
};

TrueTypeFont::TrueTypeFont() : info_(std::make_unique<Info>()) {}
// Defaulted here, where Info is complete, because unique_ptr needs that to delete it.
TrueTypeFont::~TrueTypeFont() = default;

bool TrueTypeFont::Load(std::vector<std::uint8_t> bytes, std::string& error) {
  loaded_ = false;
  glyphs_.clear();
  // stb_truetype keeps a pointer into this buffer, so bytes_ must stay unchanged while the font is
  // in use.
  bytes_ = std::move(bytes);
  const int offset = bytes_.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes_.data(), 0);
  if (offset < 0 || stbtt_InitFont(&info_->font, bytes_.data(), offset) == 0) {
    error = "not a TrueType font";
    bytes_.clear();
    return false;
  }
  int gap = 0;
  stbtt_GetFontVMetrics(&info_->font, &info_->ascender, &info_->descender, &gap);
  loaded_ = true;
  return true;
}

// LayOut holds pointers to these entries while adding more, so glyphs_ must be a container that
// never moves its elements on insertion.
TrueTypeFont::Glyph& TrueTypeFont::GlyphOf(std::uint32_t codepoint, int em_px) const {
  const auto key = std::make_pair(codepoint, em_px);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(em_px));
  g.index = stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codepoint));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&info_->font, g.index, &advance, &bearing);
  g.advance_px = static_cast<int>(std::lround(advance * scale));
  stbtt_GetGlyphBitmapBox(&info_->font, g.index, scale, scale, &g.x0, &g.y0, &g.x1, &g.y1);
  // A glyph without ink, such as a space, gets an empty box but keeps its advance.
  if (g.x1 <= g.x0 || g.y1 <= g.y0) g.x0 = g.x1 = g.y0 = g.y1 = 0;
  return glyphs_.emplace(key, std::move(g)).first->second;
}

// em_px must be the size the glyph was cached under, since its box was computed at that scale.
void TrueTypeFont::Draw(Glyph& g, int em_px) const {
  if (g.drawn) return;
  g.drawn = true;
  const int w = g.x1 - g.x0, h = g.y1 - g.y0;
  if (w <= 0 || h <= 0) return;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(em_px));
  g.coverage.assign(static_cast<std::size_t>(w) * h, 0);
  stbtt_MakeGlyphBitmap(&info_->font, g.coverage.data(), w, h, w, scale, scale, g.index);
}

TrueTypeFont::Line TrueTypeFont::LayOut(const std::string& utf8, int em_px) const {
  Line line;
  if (!loaded_ || em_px <= 0 || utf8.empty()) return line;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info_->font, static_cast<float>(em_px));
  line.ascent = static_cast<int>(std::ceil(info_->ascender * scale));
  line.height = static_cast<int>(std::ceil((info_->ascender - info_->descender) * scale));
  const std::vector<std::uint32_t> text = DecodeUtf8(utf8);
  // Advances are whole pixels, so only kerning adds fractions: 7 pixels less 0.4 is 448 - 26 =
  // 422, which places the glyph at 6 and carries the rest on.
  long pen = 0;  // 1/64 pixel
  int min_x = 0, max_x = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Glyph& g = GlyphOf(text[i], em_px);
    const int x = static_cast<int>(pen >> 6);
    line.glyphs.push_back({&g, x});
    if (g.x1 > g.x0) {
      min_x = std::min(min_x, x + g.x0);
      max_x = std::max(max_x, x + g.x1);
    }
    pen += g.advance_px * 64L;
    if (i + 1 < text.size()) {
      const int kern =
          stbtt_GetGlyphKernAdvance(&info_->font, g.index, GlyphOf(text[i + 1], em_px).index);
      pen += std::lround(kern * scale * 64.0);
    }
  }
  // Counts the final advance too, so trailing spaces widen the line.
  max_x = std::max(max_x, static_cast<int>(pen >> 6));
  line.left = min_x;
  line.width = max_x - min_x;
  return line;
}

std::pair<int, int> TrueTypeFont::Measure(const std::string& utf8, int em_px) const {
  const Line line = LayOut(utf8, em_px);
  return {line.width, line.glyphs.empty() ? 0 : line.height};
}

TextImage TrueTypeFont::Render(const std::string& utf8, int em_px) const {
  const Line line = LayOut(utf8, em_px);
  TextImage image;
  if (line.glyphs.empty() || line.width <= 0 || line.height <= 0) return image;
  image.width = line.width;
  image.height = line.height;
  image.ascent = line.ascent;
  image.coverage.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (const Placed& p : line.glyphs) {
    Glyph& g = *p.glyph;
    Draw(g, em_px);
    const int w = g.x1 - g.x0;
    // y0 is negative above the baseline: with ascent 10 and y0 -8 the glyph starts at row 2.
    // Subtracting line.left moves ink left of the origin to column 0 or later.
    const int left = p.x + g.x0 - line.left, top = line.ascent + g.y0;
    for (int row = 0; row < g.y1 - g.y0; ++row) {
      const int y = top + row;
      if (y < 0 || y >= image.height) continue;
      for (int col = 0; col < w; ++col) {
        const int x = left + col;
        if (x < 0 || x >= image.width) continue;
        // Glyphs that overlap add up, to full ink at most.
        std::uint8_t& to = image.coverage[static_cast<std::size_t>(y) * image.width + x];
        to = static_cast<std::uint8_t>(
            std::min(255, to + g.coverage[static_cast<std::size_t>(row) * w + col]));
      }
    }
  }
  return image;
}
