// Bitmaps through LoadBitmapPixels, MakeTexture and DrawGaugeQuad in a real GL context, read
// back from the frame: upright, unmirrored, and right for widths whose rows are not 4-aligned.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "glpanel/draw_list.h"
#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/textures.h"
#include "tests/glpanel/bmp_writer.h"
#include "tests/glpanel/gl_window_test.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kYellow{255, 255, 0}, kCyan{0, 255, 255}, kMagenta{255, 0, 255}, kBlack{0, 0, 0};

std::vector<std::uint8_t> Flatten(const std::vector<Rgb>& pixels) {
  std::vector<std::uint8_t> out;
  for (const Rgb& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Sampling between pixel centres lets linear filtering blend in a little of the neighbours.
void ExpectColours(const std::vector<Rgb>& got, const std::vector<Rgb>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[i][c], expected[i][c], 24) << "sample " << i << " channel " << c;
    }
  }
}

class GlTextures : public GlWindowTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 160;

  GlTextures() : GlWindowTest("glpanel texture test", kWidth, kHeight) {}

  // Draws the bitmap's texture over the whole viewport and reads the colour at the centre of
  // each of its texels (where linear filtering gives the texel itself), bottom row first.
  std::vector<Rgb> DrawAndSample(const std::string& name, int w, int h) {
    const std::uint32_t slot = LoadTexture(name);
    EXPECT_NE(slot, 0u);
    DrawList list = {OpClear(), OpIdentity(), OpQuad(0)};
    return ExecuteAndSample(list, slot, w, h);
  }

  static std::uint32_t LoadTexture(const std::string& name) {
    PixelBuffer buffer;
    std::int32_t height = 0, width = 0;
    EXPECT_TRUE(LoadBitmapPixels(name, buffer, height, width));
    std::uint32_t slot = 0;
    MakeTexture(slot, buffer, width, height);
    return slot;
  }

  // Runs the list with a flat projection where the gauge quad fills the viewport, then samples
  // a w x h grid of cell centres, bottom row first.
  std::vector<Rgb> ExecuteAndSample(const DrawList& list, std::uint32_t slot, int w, int h) {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    ExecuteDrawList(list, &slot, 1);
    glFinish();
    std::vector<Rgb> samples;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int row = 0; row < h; ++row) {
      for (int col = 0; col < w; ++col) {
        Rgb p{};
        glReadPixels((2 * col + 1) * kWidth / (2 * w), (2 * row + 1) * kHeight / (2 * h), 1, 1,
                     GL_RGB, GL_UNSIGNED_BYTE, p.data());
        samples.push_back(p);
      }
    }
    return samples;
  }
};

TEST_F(GlTextures, FourByTwoBitmapIsBufferedBottomRowFirstAndDrawnUpright) {
  const std::string name = "glpanel_test_4x2.bmp";
  ASSERT_TRUE(WriteBmp24(ProgramFolder() + PlatformPathSeparator() + name, 4, 2,
                         Flatten({kRed, kGreen, kBlue, kWhite,           // top row
                                  kYellow, kCyan, kMagenta, kBlack})));  // bottom row
  PixelBuffer buffer;
  std::int32_t height = 0, width = 0;
  ASSERT_TRUE(LoadBitmapPixels(name, buffer, height, width));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(buffer.bytes, Flatten({kYellow, kCyan, kMagenta, kBlack, kRed, kGreen, kBlue, kWhite}));

  // Loading again replaces the picture and gives the same buffer.
  PixelBuffer again;
  LoadBitmapPixels(name, again, height, width);
  EXPECT_EQ(again.bytes, buffer.bytes);

  // Screen rows read bottom first: the bottom row of the picture is at the bottom, left to right.
  ExpectColours(DrawAndSample(name, 4, 2),
                {kYellow, kCyan, kMagenta, kBlack, kRed, kGreen, kBlue, kWhite});
  std::remove((ProgramFolder() + PlatformPathSeparator() + name).c_str());
}

TEST_F(GlTextures, OddWidthRowsUploadWithoutShear) {
  // 3 pixels make 9-byte rows: with the default 4-byte unpacking the second row would shift.
  const std::string name = "glpanel_test_3x2.bmp";
  ASSERT_TRUE(WriteBmp24(ProgramFolder() + PlatformPathSeparator() + name, 3, 2,
                         Flatten({kRed, kGreen, kBlue, kCyan, kMagenta, kYellow})));
  ExpectColours(DrawAndSample(name, 3, 2), {kCyan, kMagenta, kYellow, kRed, kGreen, kBlue});
  std::remove((ProgramFolder() + PlatformPathSeparator() + name).c_str());
}

TEST_F(GlTextures, DrawListRotatesCounterClockwiseAndDrawsKnobsSmall) {
  const std::string name = "glpanel_test_list_2x2.bmp";
  ASSERT_TRUE(WriteBmp24(ProgramFolder() + PlatformPathSeparator() + name, 2, 2,
                         Flatten({kRed, kGreen,       // top row
                                  kBlue, kWhite})));  // bottom row
  const std::uint32_t slot = LoadTexture(name);
  const Rgb kGrey{127, 127, 127};
  struct Case {
    const char* what;
    DrawList list;
    std::vector<Rgb> samples;  // the texel centres, bottom row first
  } cases[] = {
      {"plain", {OpClear(), OpIdentity(), OpQuad(0)}, {kBlue, kWhite, kRed, kGreen}},
      // A quarter turn to the left: the bottom-left pixel goes to the bottom right.
      {"rotate 90 single",
       {OpClear(), OpIdentity(), OpRotate(90, true), OpQuad(0)},
       {kRed, kBlue, kGreen, kWhite}},
      {"rotate -90 double",
       {OpClear(), OpIdentity(), OpRotate(-90, false), OpQuad(0)},
       {kWhite, kGreen, kBlue, kRed}},
      // Translate, then Push/Pop keep the translation for the next quad only.
      {"translate in push",
       {OpClear(), OpIdentity(), OpPush(), OpTranslate(5, 0, 0), OpPop(), OpQuad(0)},
       {kBlue, kWhite, kRed, kGreen}},
      {"translate out",
       {OpClear(), OpIdentity(), OpTranslate(5, 0, 0), OpQuad(0)},
       {kGrey, kGrey, kGrey, kGrey}},
      // The knob quad is a tenth of the gauge quad: only the centre is covered.
      {"knob", {OpClear(), OpIdentity(), OpQuad(0, QuadKind::Knob)}, {kGrey, kGrey, kGrey, kGrey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectColours(ExecuteAndSample(c.list, slot, 2, 2), c.samples);
  }
  // The knob's centre does show the texture (its four texels meet there: a mix, not grey).
  Rgb centre{};
  glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, centre.data());
  EXPECT_NE(centre, kGrey);
  // A slot outside the table draws an untextured quad instead of reading past the table.
  DrawList stray = {OpClear(), OpIdentity(), OpQuad(5)};
  ExpectColours(ExecuteAndSample(stray, slot, 1, 1), {kWhite});
  std::remove((ProgramFolder() + PlatformPathSeparator() + name).c_str());
}

}  // namespace
