#include "sixpack136/panel136.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>
#include <vector>

#include "glpanel/layers.h"
#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "sixpack/sixpack_rules.h"
#include "sixpack/tests/raw_angle.h"

namespace {

using Frame = ResolvedFrame;

// What InitGlState leaves in this program: blending (source alpha, one), depth test on.
Frame Draw(const Reads136& reads, Panel136State& state, const LayerGlState& start = {}) {
  return ResolveLayers(BuildFrame136(reads, state), start);
}
Frame Draw(const Reads136& reads) {
  Panel136State state;
  return Draw(reads, state);
}

Reads136 Level() {
  Reads136 r;
  r.heading = 0;
  r.bank = 0;
  r.pitch = 0;
  r.altitude = 0;
  r.altitude_again = 0;
  r.vertical_speed = 0;
  return r;
}

constexpr BlendFactor kOne = BlendFactor::One;
constexpr BlendFactor kDst = BlendFactor::DstColor;
constexpr BlendFactor kZero = BlendFactor::Zero;

TEST(Panel136FrameTest, RestingFrameMasksImagesAndMatrixStack) {
  Panel136State state;
  const Frame f = Draw(Reads136{}, state);
  ASSERT_EQ(f.layers.size(), 21u);
  EXPECT_EQ(f.stack_depth_at_end, 0);
  EXPECT_FALSE(f.stack_underflow);

  struct Expected {
    int slot;
    double x, y, angle;
    BlendFactor src, dst;
  } layers[] = {
      {1, 0, 1, 360, BlendFactor::SrcAlpha, kOne},  // plane, with the set-up's factors
      {5, 0, 1, 360, kDst, kZero},                  // plane mask
      {0, 0, 1, 360, kOne, kOne},                   // bank scale
      {2, 0, 1, 360, kDst, kZero},                  // bank mask
      {0, 0, 1, 360, kOne, kOne},                   // bank scale again
      {3, 0, 1, 720, kDst, kZero},                  // bars mask
      {4, 0, 1, 720, kOne, kOne},                   // bars
      {6, 0, -1, 0, kOne, kOne},                    // heading card
      {7, 0, -1, 0, kOne, kOne},
      {8, 0, -1, 0, kOne, kOne},
      {9, 2, 1, 0, kOne, kOne},
      {16, 2, 1, 360, kOne, kOne},  // 10,000 ft pointer
      {10, 2, 1, 360, kOne, kOne},
      {11, 2, 1, 360, kOne, kOne},
      {12, 2, -1, 0, kOne, kOne},
      {10, 2, -1, 90, kOne, kOne},
      {13, -2, -1, 0, kOne, kOne},
      {14, -2, -1, 0, kOne, kOne},
      {15, -2, 1, 0, kOne, kOne},
      {11, -2, 1, 360, kOne, kOne},
      {8, 0, 1, 0, kOne, kOne},  // attitude face last
  };
  for (int n = 1; n <= 21; ++n) {
    SCOPED_TRACE(n);
    const Expected& e = layers[n - 1];
    EXPECT_EQ(f[n].slot, e.slot);
    EXPECT_NEAR(f[n].x, e.x, 1e-9);
    EXPECT_NEAR(f[n].y, e.y, 1e-9);
    EXPECT_DOUBLE_EQ(f[n].z, -6);
    EXPECT_DOUBLE_EQ(f[n].angle, e.angle);
    EXPECT_EQ(f[n].src, e.src);
    EXPECT_EQ(f[n].dst, e.dst);
    EXPECT_TRUE(f[n].blend_enabled);
    // The depth test is on only for the first pass's plane.
    EXPECT_EQ(f[n].depth_test, n == 1);
  }

  // The next pass meets (one, one) and no depth test from its first layer on.
  const Frame next = Draw(Reads136{}, state, f.end_state);
  EXPECT_EQ(next[1].src, kOne);
  EXPECT_EQ(next[1].dst, kOne);
  EXPECT_FALSE(next[1].depth_test);
}

TEST(Panel136FrameTest, PlaneMovesWithPitchWhileMasksStayCentred) {
  // The plane moves by the pitch along its own turned vertical (held at 26 degrees).
  const double d = 0.52 * std::sqrt(0.5);
  struct Case {
    const char* what;
    double pitch, bank;
    double plane_x, plane_y, turn, turn_plane;
  } cases[] = {
      {"pitch 40", 40, 0, 0, 1.52, 0, 0},
      {"pitch -40", -40, 0, 0, 0.48, 0, 0},
      {"bank 45", 0, 45, 0, 1, 315, 30},
      {"bank 45 and pitch 40", 40, 45, d, 1 + d, 315, 30},
      {"bank -60", 0, -60, 0, 1, 60, -30},
      {"bank 180 (arrives as -180) and pitch -10", -10, 180, 0, 1.2, 180, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reads136 r = Level();
    r.pitch = RawAngle(c.pitch);
    r.bank = RawAngle(c.bank);
    const Frame f = Draw(r);
    EXPECT_NEAR(f[1].x, c.plane_x, 1e-6);
    EXPECT_NEAR(f[1].y, c.plane_y, 1e-6);
    EXPECT_EQ(f[1].quad, QuadKind::Horizon);
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(n);
      if (n > 1) {
        EXPECT_NEAR(f[n].x, 0, 1e-6);
        EXPECT_NEAR(f[n].y, 1, 1e-6);
      }
      EXPECT_NEAR(WrapDegrees(f[n].angle), c.turn, 1e-9);
    }
    for (int n = 6; n <= 7; ++n) {
      SCOPED_TRACE(n);
      EXPECT_NEAR(f[n].x, 0, 1e-6);
      EXPECT_NEAR(f[n].y, 1, 1e-6);
      EXPECT_NEAR(WrapDegrees(f[n].angle), 0, 1e-9);
    }
    EXPECT_DOUBLE_EQ(f[18].angle, c.turn_plane);
  }
}

TEST(Panel136FrameTest, HeadingCardAndNeedles) {
  Panel136State state;
  Reads136 r = Level();
  r.heading = RawAngle(270);
  r.vertical_speed = 5000;
  r.airspeed = 12800;
  r.altitude = 1000;
  r.altitude_again = 1000;
  Frame f = Draw(r, state);
  EXPECT_EQ(state.PanelHeading, 270);
  EXPECT_DOUBLE_EQ(f[8].angle, 0);  // the card lags one pass
  EXPECT_DOUBLE_EQ(f[16].angle, -63);  // on the 2,000 ft/min stop
  EXPECT_DOUBLE_EQ(f[20].angle, 210);
  EXPECT_TRUE(f[20].single);
  // 1,000 m = 3,281 ft on the three pointers.
  EXPECT_NEAR(f[12].angle, 360 - 3281 * 0.0036, 1e-3);
  EXPECT_NEAR(f[13].angle, 360 - 3281 * 0.036, 1e-3);
  EXPECT_NEAR(f[14].angle, 360 - 3281 * 0.36, 1e-3);

  r.heading = RawAngle(0.3);  // rounds to north: the card turns to 000
  r.vertical_speed = -5000;
  r.airspeed = -256;
  f = Draw(r, state);
  EXPECT_DOUBLE_EQ(f[8].angle, 270);  // the card lags one pass
  EXPECT_EQ(state.PanelHeading, 0);
  EXPECT_DOUBLE_EQ(f[16].angle, 243);
  EXPECT_DOUBLE_EQ(f[20].angle, 360);

  // A failed vertical-speed read rests the needle, whatever the pitch.
  r.pitch = RawAngle(20);
  r.vertical_speed.reset();
  f = Draw(r, state);
  EXPECT_DOUBLE_EQ(f[16].angle, 90);
}

TEST(Panel136ReadsTest, HeadingBankPitchFirstThenTheRest) {
  FakePeerLinkOs os;
  SimLink link(os);
  LinkResult result = 0;
  ASSERT_TRUE(link.LinkOpen(0, result));
  os.read_offsets.clear();
  os.read_counts.clear();
  os.area.SetI32(0x057C, RawAngle(45));
  os.area.SetI32(0x02BC, 12800);
  const Reads136 r = ReadPass136(link);
  EXPECT_EQ(os.read_offsets,
            (std::vector<std::uint32_t>{0x0580, 0x057C, 0x0578, 0x0574, 0x0574, 0x02C8, 0x02BC}));
  EXPECT_EQ(os.read_counts, std::vector<std::uint32_t>(7, 4));
  EXPECT_EQ(r.bank, RawAngle(45));
  EXPECT_EQ(r.airspeed, 12800);

  SimLink closed(os);
  const Reads136 none = ReadPass136(closed);
  EXPECT_FALSE(none.heading || none.bank || none.pitch || none.altitude || none.altitude_again ||
               none.vertical_speed);
  EXPECT_EQ(none.airspeed, 0);
}

}  // namespace

namespace {

// No data: one flag over each instrument, drawn after every layer so nothing covers it; the
// layers themselves are those of the same reads with data. With data: no flag at all.
TEST(Panel136FrameTest, NoDataFlagsEveryInstrumentAfterItsLayers) {
  Reads136 reads = Level();
  const Frame with_data = Draw(reads);
  EXPECT_TRUE(with_data.flags.empty());
  reads.no_data = true;
  const Frame flagged = Draw(reads);
  const dial::PanelPoint centres[] = {dial::kAirspeedCentre, dial::kAttitudeCentre, dial::kAltimeterCentre, dial::kTurnCentre, dial::kHeadingCentre, dial::kVsiCentre};
  ASSERT_EQ(flagged.flags.size(), std::size(centres));
  for (std::size_t i = 0; i < std::size(centres); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(flagged.flags[i].x, centres[i].x);
    EXPECT_FLOAT_EQ(flagged.flags[i].y, centres[i].y);
    EXPECT_FLOAT_EQ(flagged.flags[i].z, dial::kSixpackDepth);
    EXPECT_EQ(flagged.flags[i].layers_before, flagged.layers.size());
  }
  EXPECT_EQ(flagged.layers.size(), with_data.layers.size());
  EXPECT_EQ(flagged.end_state.src, with_data.end_state.src);
  EXPECT_EQ(flagged.stack_depth_at_end, 0);
}

}  // namespace

namespace {

// The model-view matrix is pushed right after the clear, before the cases are marked, and
// popped last: the pass leaves it as it found it, with or without data.
TEST(Panel136FrameTest, PassLeavesTheMatrixAsItFoundIt) {
  Reads136 banked = Level();
  banked.pitch = RawAngle(20);
  banked.bank = RawAngle(45);
  Reads136 no_data = banked;
  no_data.no_data = true;
  for (const Reads136& reads : {Level(), banked, no_data}) {
    SCOPED_TRACE(reads.no_data ? "no data" : "data");
    Panel136State state;
    const DrawList list = BuildFrame136(reads, state);
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].kind, DrawOp::Kind::Clear);
    EXPECT_EQ(list[1].kind, DrawOp::Kind::PushMatrix);
    EXPECT_EQ(list.back().kind, DrawOp::Kind::PopMatrix);
    const Frame f = ResolveLayers(list);
    EXPECT_EQ(f.stack_depth_at_end, 0);
    EXPECT_FALSE(f.stack_underflow);
    EXPECT_EQ(f.end_x, 0);
    EXPECT_EQ(f.end_y, 0);
    EXPECT_EQ(f.end_z, 0);
    EXPECT_EQ(f.end_angle, 0);
  }
}

// The attitude's turned layers (plane, its mask, the bank scale and its mask) and every other
// moving layer are clipped to their own instrument's case; the fixed layers are not.
TEST(Panel136FrameTest, MovingLayersAreClippedToTheirOwnCase) {
  Reads136 r = Level();
  r.pitch = RawAngle(-25);
  r.bank = RawAngle(60);
  const Frame f = Draw(r);
  EXPECT_FALSE(f.clip_to_unknown_case);
  ASSERT_EQ(f.cases.size(), 6u);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(f[n].clip, kAttitudeCase) << n;
  for (int n = 6; n <= 7; ++n) EXPECT_EQ(f[n].clip, 0) << n;  // the bars and their mask
  const std::set<int> moving = {slot136::kHeadingCard, slot136::kLongNeedle,
                                slot136::kShortNeedle, slot136::kTenThousandsPointer,
                                slot136::kTurnPlane};
  for (std::size_t i = 7; i < f.layers.size(); ++i) {
    const ResolvedLayer& l = f.layers[i];
    SCOPED_TRACE("layer " + std::to_string(i + 1));
    if (!moving.count(l.slot)) {
      EXPECT_EQ(l.clip, 0);
      continue;
    }
    ASSERT_GT(l.clip, 0);
    const ResolvedCase& c = f.cases.at(static_cast<std::size_t>(l.clip - 1));
    EXPECT_NEAR(c.x, l.x, 1e-6);
    EXPECT_NEAR(c.y, l.y, 1e-6);
  }
}

}  // namespace
