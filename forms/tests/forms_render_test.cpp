// The platform's drawing, off screen: where text lands and how big, and that clips hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "forms/forms.h"
#include "forms/offscreen.h"

namespace {

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};

// The bounding box of the pixels brighter than `threshold` in every channel.
Box BrightBox(const Picture& p, int threshold) {
  Box b;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const Colour c = p.PixelColour(x, y);
      if (RedOf(c) > threshold && GreenOf(c) > threshold && BlueOf(c) > threshold) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

TEST(FormsRender, CentredBoldTextSitsInsideItsLabelAtElevenPixelsAnEm) {
  auto canvas = MakeOffscreenCanvas(120, 60);
  ASSERT_NE(canvas, nullptr);
  Form form;
  form.SetClientSize(120 * 15, 60 * 15);
  form.SetBackColor(Rgb(0, 0, 0));
  Label label;
  label.Move(20 * 15, 10 * 15, 65 * 15, 25 * 15);
  label.SetBackColor(Rgb(0, 0, 0));
  label.SetForeColor(Rgb(255, 255, 255));
  label.SetAlignment(Alignment::Centre);
  label.SetFont({"Arial Black", 8.25, true});
  label.SetCaption("118.05");
  form.Add(label);
  form.Paint(canvas->Paint(), {0, 0, 120, 60});

  const Box b = BrightBox(canvas->Pixels(), 128);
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
