// Bitmaps through LoadBitmapPixels, MakeTexture and DrawGaugeQuad in a real GL context, read
// back from the frame: upright, unmirrored, and right for widths whose rows are not 4-aligned.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "glpanel/gl_os.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/textures.h"
#include "tests/glpanel/bmp_writer.h"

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

class GlTextures : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 160;

  void SetUp() override {
    GlOs& os = PlatformGlOs();
    PanelForm form{"glpanel texture test", kWidth, kHeight, 0};
    window_ = os.CreateForm(form, false);
    const GlHandle dc = os.DeviceContext(window_);
    const PixelFormatRequest request = GlWindowPixelFormat(16);
    const int format = os.ChoosePixelFormat(dc, request);
    ASSERT_NE(format, 0);
    ASSERT_TRUE(os.SetPixelFormat(dc, format, request));
    context_ = os.CreateContext(dc);
    ASSERT_NE(context_, 0u);
    ASSERT_TRUE(os.MakeCurrent(dc, context_));
  }

  void TearDown() override {
    GlOs& os = PlatformGlOs();
    os.MakeCurrent(0, 0);
    if (context_ != 0) os.DeleteContext(context_);
    os.DestroyForm(window_);
  }

  // Draws the bitmap's texture over the whole viewport and reads the colour at the centre of
  // each of its texels (where linear filtering gives the texel itself), bottom row first.
  std::vector<Rgb> DrawAndSample(const std::string& name, int w, int h) {
    PixelBuffer buffer;
    std::int32_t height = 0, width = 0;
    EXPECT_TRUE(LoadBitmapPixels(name, buffer, height, width));
    std::uint32_t slot = 0;
    MakeTexture(slot, buffer, width, height);
    EXPECT_NE(slot, 0u);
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
    glClear(GL_COLOR_BUFFER_BIT);
    DrawGaugeQuad(slot);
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

  GlHandle window_ = 0;
  GlHandle context_ = 0;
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

}  // namespace
