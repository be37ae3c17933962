// Instruments placed by the settings: each lands on its square in the window's pixels, with
// everything it draws, and those left out draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "glpanel/placement.h"

namespace {

constexpr InstrumentCentre kCentres[] = {
    {"left", {-2, 1, -6}},
    {"right", {2, 1, -6}},
};

// An instrument's ops as a panel frame has them: its case, a dial and a needle, its flag.
DrawList Frame() {
  DrawList list = {OpClear()};
  for (const InstrumentCentre& c : kCentres) {
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(c.at.x, c.at.y, c.at.z));
    list.push_back(OpCase(1, 1));
  }
  for (const InstrumentCentre& c : kCentres) {
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(c.at.x, c.at.y, c.at.z));
    list.push_back(OpQuad(0));
    list.push_back(OpClip(1));
    list.push_back(OpBlend(BlendFactor::One, BlendFactor::One));
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(c.at.x, c.at.y, c.at.z));
    list.push_back(OpRotate(30, true));
    list.push_back(OpQuad(1));
    list.push_back(OpClip(0));
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(c.at.x, c.at.y, c.at.z));
    list.push_back(OpFlag());
  }
  return list;
}

// The window pixel (from the top-left) of the point (x, y, z) of an instrument's own frame,
// under its LoadPlacement op, the translation to its centre and OGLUtils' projection.
void Pixel(const DrawOp& load, const Position& centre, double x, double y, double z, int width,
           int height, double& px, double& py) {
  ASSERT_EQ(load.kind, DrawOp::Kind::LoadPlacement);
  const double ex = centre.x + x, ey = centre.y + y, ez = centre.z + z;
  const double mx = load.x * ex - load.y * ez, my = load.x * ey - load.z * ez;
  const double t = std::tan(std::numbers::pi / 8);
  const double aspect = static_cast<double>(width) / height;
  px = (mx / -ez / (t * aspect) + 1) / 2 * width;
  py = (1 - my / -ez / t) / 2 * height;
}

TEST(Placement, APlacedInstrumentCoversItsSquareAndTheOthersAreLeftOut) {
  struct Case {
    int width, height;
    InstrumentPlace place;
  };
  const Case cases[] = {
      {320, 213, {"right", 20, 30, 100}},
      {800, 200, {"right", 600, 40, 120}},
      {1920, 1080, {"right", -50, 900, 400}},  // partly outside the window: cut off there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    DrawList list = Frame();
    const InstrumentPlace places[] = {c.place};
    PlaceInstruments(list, kCentres, places, c.width, c.height);
    int quads = 0, flags = 0, cases_marked = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const DrawOp& op = list[i];
      quads += op.kind == DrawOp::Kind::Quad;
      flags += op.kind == DrawOp::Kind::Flag;
      cases_marked += op.kind == DrawOp::Kind::Case;
      if (op.kind != DrawOp::Kind::LoadPlacement) continue;
      // The gauge quad (-1 ... 1 at z = 1) spans the square exactly.
      double x0, y0, x1, y1;
      Pixel(op, kCentres[1].at, -1, 1, 1, c.width, c.height, x0, y0);
      Pixel(op, kCentres[1].at, 1, -1, 1, c.width, c.height, x1, y1);
      EXPECT_NEAR(x0, c.place.x, 0.01);
      EXPECT_NEAR(y0, c.place.y, 0.01);
      EXPECT_NEAR(x1, c.place.x + c.place.size, 0.01);
      EXPECT_NEAR(y1, c.place.y + c.place.size, 0.01);
      // A point off the plane (a needle's tip nearer the eye) keeps its place within the
      // instrument as the original drew it: the whole picture is scaled and moved alike.
      DrawOp unmoved = op;
      unmoved.x = 1, unmoved.y = 0, unmoved.z = 0;
      double ox0, oy0, ox1, oy1, ox, oy, px, py;
      Pixel(unmoved, kCentres[1].at, -1, 1, 1, c.width, c.height, ox0, oy0);
      Pixel(unmoved, kCentres[1].at, 1, -1, 1, c.width, c.height, ox1, oy1);
      Pixel(unmoved, kCentres[1].at, 0.3, 0.6, 1.4, c.width, c.height, ox, oy);
      Pixel(op, kCentres[1].at, 0.3, 0.6, 1.4, c.width, c.height, px, py);
      EXPECT_NEAR((px - x0) / (x1 - x0), (ox - ox0) / (ox1 - ox0), 1e-4);
      EXPECT_NEAR((py - y0) / (y1 - y0), (oy - oy0) / (oy1 - oy0), 1e-4);
    }
    // Only the placed one draws: its case, its two layers, its flag; the clip and blend state
    // of the one left out stay for what follows.
    EXPECT_EQ(quads, 2);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(cases_marked, 1);
    int placements = 0, blends = 0, clips = 0;
    for (const DrawOp& op : list) {
      placements += op.kind == DrawOp::Kind::LoadPlacement;
      blends += op.kind == DrawOp::Kind::BlendFunc;
      clips += op.kind == DrawOp::Kind::Clip;
    }
    EXPECT_EQ(placements, 4);
    EXPECT_EQ(blends, 2);
    EXPECT_EQ(clips, 4);
  }
}

TEST(Placement, WithoutPlacesTheFrameIsAsItWas) {
  DrawList list = Frame();
  const DrawList before = list;
  PlaceInstruments(list, kCentres, {}, 320, 213);
  ASSERT_EQ(list.size(), before.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].kind, before[i].kind);
}

}  // namespace
