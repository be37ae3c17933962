// The browser's text (stb_truetype over the font file it ships) against the desktop's
// (SDL2_ttf over fontconfig's file): the same label's text lands in the same place.
#include "forms/text_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "forms/forms.h"
#include "forms/offscreen.h"
#include "forms/pixel_painter.h"
#include "forms/tests/readout_label.h"

namespace {

const TrueTypeFont& LabelFont() {
  static TrueTypeFont font;
  if (!font.Loaded()) {
    std::ifstream in(ZERAFIN_LABEL_FONT_FILE, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    EXPECT_TRUE(font.Load(std::move(bytes), error)) << ZERAFIN_LABEL_FONT_FILE << ": " << error;
  }
  return font;
}

// A readout's label as frmMain has it, `zoom` times its size, drawn by `painter`.
void DrawLabel(Painter& painter, const std::string& text, double zoom) {
  ReadoutLabel readout(text);
  if (zoom == 1.0) {
    readout.form.Paint(painter, {0, 0, 120, 60});
  } else {
    ZoomPainter zoomed(painter, zoom);
    readout.form.Paint(zoomed, {0, 0, 120, 60});
  }
}

TEST(TextRaster, ReadoutTextsLandWhereTheDesktopPutsThem) {
  const TrueTypeFont& font = LabelFont();
  ASSERT_TRUE(font.Loaded());
  const char* texts[] = {"118.50", "---.--", "----",   "0350.0", "1234",  "100.0", "00",
                         "7000",   "Label4", "Label1", "Label5", "AV.To", "P.r,"};
  for (const double zoom : {1.0, 1.5, 2.0, 3.0}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " at zoom " + std::to_string(zoom));
      const int w = static_cast<int>(120 * zoom), h = static_cast<int>(60 * zoom);
      auto desktop = MakeOffscreenCanvas(w, h);
      ASSERT_NE(desktop, nullptr);
      DrawLabel(desktop->Paint(), text, zoom);
      PixelPainter browser([&font](const FontDesc&) { return &font; });
      browser.Resize(w, h);
      DrawLabel(browser, text, zoom);

      // Ink: pixels at least a quarter lit in every channel.
      const InkBox d = FindInk(desktop->Pixels(), 64);
      const InkBox b = FindInk(browser.Pixels(), 64);
      ASSERT_GE(d.right, 0) << "the desktop drew nothing";
      // Across, to the pixel: the same advances, kerning and centring.
      EXPECT_EQ(b.left, d.left);
      EXPECT_EQ(b.right, d.right);
      // Down, the same baseline; the desktop's hinting moves the glyphs' tops and a round
      // glyph's overshoot onto whole rows, which here may show as one more row lit.
      EXPECT_NEAR(b.top, d.top, 1);
      EXPECT_NEAR(b.bottom, d.bottom, 1);
      // The gaps between glyphs where the desktop has them.
      EXPECT_NEAR(b.columns, d.columns, 1 + static_cast<int>(zoom));
    }
  }
}

TEST(TextRaster, MeasuresAsWideAsItDrawsAndNothingForNoText) {
  const TrueTypeFont& font = LabelFont();
  const auto [w, h] = font.Measure("118.50", 11);
  const TextImage image = font.Render("118.50", 11);
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  EXPECT_EQ(image.ascent, 10);
  EXPECT_EQ(font.Measure("", 11), std::make_pair(0, 0));
  EXPECT_EQ(font.Render("", 11).width, 0);
}

TEST(TextRaster, RefusesBytesThatAreNoFont) {
  TrueTypeFont font;
  std::string error;
  EXPECT_FALSE(font.Load({}, error));
  EXPECT_FALSE(font.Load({'n', 'o', ' ', 'f', 'o', 'n', 't', 0, 0, 0, 0, 0}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(font.Loaded());
  EXPECT_EQ(font.Measure("1", 11), std::make_pair(0, 0));
}

TEST(TextRaster, DecodesUtf8AndReplacesWhatIsMalformed) {
  const struct {
    std::string text;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {"1.5", {'1', '.', '5'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE2\x82\xAC!", {0x20AC, '!'}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3", {0xFFFD}},                          // cut short
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"\x80x", {0xFFFD, 'x'}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.want) << c.text;
}

TEST(TextRaster, ALabelFaceWithoutItsWeightWord) {
  EXPECT_EQ(FamilyWithoutWeightWord("Arial Black"), "Arial");
  EXPECT_EQ(FamilyWithoutWeightWord("Segoe UI Semibold"), "Segoe UI");
  EXPECT_EQ(FamilyWithoutWeightWord("Arial"), "");
  EXPECT_EQ(FamilyWithoutWeightWord(" Bold"), "");
}

}  // namespace
