// The platform's drawing, off screen: where text lands and how big, and that clips hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "forms/forms.h"
#include "forms/offscreen.h"
#include "forms/tests/readout_label.h"

namespace {

TEST(FormsRender, CentredBoldTextSitsInsideItsLabelAtElevenPixelsAnEm) {
  auto canvas = MakeOffscreenCanvas(120, 60);
  ASSERT_NE(canvas, nullptr);
  ReadoutLabel readout("118.05");
  readout.form.Paint(canvas->Paint(), {0, 0, 120, 60});

  const InkBox b = FindInk(canvas->Pixels(), 128);
  ASSERT_GE(b.right, 0) << "no text drawn";
  // Inside the label, near its top (text is not centred vertically).
  EXPECT_GE(b.left, 20);
  EXPECT_LE(b.right, 20 + 64);
  EXPECT_GE(b.top, 10);
  EXPECT_LE(b.top, 10 + 5);
  // Centred across: the spare room left and right differs by at most the rounding and the
  // glyphs' own side bearings.
  const int spare_left = b.left - 20, spare_right = 20 + 64 - b.right;
  EXPECT_LE(std::abs(spare_left - spare_right), 3) << spare_left << " vs " << spare_right;
  // Digits of an 11-pixel em stand about 8 pixels tall; at 72 dpi they would be 6.
  EXPECT_GE(b.bottom - b.top + 1, 7);
  EXPECT_LE(b.bottom - b.top + 1, 9);
  // Six bold digits of that size take about 35 pixels.
  EXPECT_GE(b.right - b.left + 1, 28);
  EXPECT_LE(b.right - b.left + 1, 48);
}

TEST(FormsRender, DrawingStaysInsideTheClip) {
  auto canvas = MakeOffscreenCanvas(40, 30);
  ASSERT_NE(canvas, nullptr);
  Picture white;
  white.width = 40;
  white.height = 30;
  white.rgb.assign(40 * 30 * 3, 255);
  canvas->Paint().FillRect({0, 0, 40, 30}, Rgb(0, 0, 0));
  canvas->Paint().DrawPicture(white, 0, 0, {10, 5, 8, 6});
  canvas->Paint().DrawText("8888", {"Arial", 20, true}, Rgb(255, 255, 255), Alignment::Left,
                           {0, 0, 40, 30}, {30, 0, 4, 30});
  const Picture p = canvas->Pixels();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool in_picture_clip = x >= 10 && x < 18 && y >= 5 && y < 11;
      const bool in_text_clip = x >= 30 && x < 34;
      if (!in_picture_clip && !in_text_clip) {
        ASSERT_EQ(p.PixelColour(x, y), 0u) << x << "," << y;
      }
      if (in_picture_clip) {
        ASSERT_EQ(p.PixelColour(x, y), 0xFFFFFFu) << x << "," << y;
      }
    }
}

}  // namespace
