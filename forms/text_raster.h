#pragma once
// Text drawn from a TrueType file's own outlines, for a backend that has no font engine of its
// own (the browser's). It lays a line out as the desktop's text engine does, so a label's text
// lands on the same pixels and is as wide: each glyph's advance rounded to whole pixels, kerning
// between pairs in 1/64 pixel, each glyph put at its pen's whole pixel (rounded down), the line
// as wide as its last pen or its farthest ink, and the baseline at the face's ascent rounded up.
// The shapes are the outlines unhinted and anti-aliased, so single pixels of a stem may differ.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One line of text as coverage: 0 (nothing) to 255 (ink), top row first.
struct TextImage {
  int width = 0, height = 0;
  int ascent = 0;  // the baseline's row
  std::vector<std::uint8_t> coverage;
};

class TrueTypeFont {
 public:
  TrueTypeFont();
  ~TrueTypeFont();
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  // Takes a font file's bytes (the first face of a collection). False, with `error` set, when
  // they are not a TrueType font.
  bool Load(std::vector<std::uint8_t> bytes, std::string& error);
  bool Loaded() const { return loaded_; }

  // The width and height a line takes at `em_px` (0 x 0 for an empty text).
  std::pair<int, int> Measure(const std::string& utf8, int em_px) const;
  // The line at `em_px`, its image as big as Measure says.
  TextImage Render(const std::string& utf8, int em_px) const;

 private:
  struct Glyph {
    int index = 0;
    int advance_px = 0;                  // rounded
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the ink's box from the pen on the baseline
    std::vector<std::uint8_t> coverage;  // (x1 - x0) x (y1 - y0), made when first drawn
    bool drawn = false;
  };
  struct Placed {
    Glyph* glyph;
    int x;  // the pen's whole pixel
  };
  struct Line {
    std::vector<Placed> glyphs;
    int left = 0, width = 0, height = 0, ascent = 0;
  };
  Line LayOut(const std::string& utf8, int em_px) const;
  Glyph& GlyphOf(std::uint32_t codepoint, int em_px) const;
  void Draw(Glyph& glyph, int em_px) const;

  struct Info;
  std::unique_ptr<Info> info_;
  std::vector<std::uint8_t> bytes_;
  bool loaded_ = false;
  mutable std::map<std::pair<std::uint32_t, int>, Glyph> glyphs_;
};

// The code points of UTF-8 text; a malformed sequence gives U+FFFD for each byte of it.
std::vector<std::uint32_t> DecodeUtf8(const std::string& text);
