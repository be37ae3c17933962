#include "sixpack135/panel135.h"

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

Frame Draw(const Reads135& reads, Panel135State& state, const LayerGlState& start = {}) {
  return ResolveLayers(BuildFrame135(reads, state), start);
}

Frame Draw(const Reads135& reads) {
  Panel135State state;
  return Draw(reads, state);
}

// Every read succeeded with a neutral value; cases change what they need.
Reads135 Level() {
  Reads135 r;
  r.heading = 0;
  r.altitude = 0;
  r.altitude_again = 0;
  r.bank = 0;
  r.pitch = 0;
  r.vertical_speed = 0;
  return r;
}

TEST(Panel135FrameTest, RestingFrameShowsEveryInstrumentAtRestInItsOwnPlace) {
  Panel135State state;
  const Frame f = Draw(Reads135{}, state);  // every read failed
  EXPECT_EQ(f.stack_depth_at_end, 0);
  EXPECT_FALSE(f.stack_underflow);

  // The six instruments, each with as many layers as it has pictures.
  struct Instrument {
    const char* name;
    dial::PanelPoint centre;
    int layers;
  } instruments[] = {
      {"airspeed", dial::kAirspeedCentre, 2}, {"attitude", dial::kAttitudeCentre, 4},
      {"altimeter", dial::kAltimeterCentre, 4}, {"turn", dial::kTurnCentre, 2},
      {"heading", dial::kHeadingCentre, 3},     {"vertical speed", dial::kVsiCentre, 2},
  };
  std::set<int> slots_drawn;
  for (const Instrument& instrument : instruments) {
    SCOPED_TRACE(instrument.name);
    int layers = 0;
    for (const ResolvedLayer& l : f.layers) {
      if (l.x != instrument.centre.x || l.y != instrument.centre.y) continue;
      ++layers;
      slots_drawn.insert(l.slot);
      // The horizon plane's quad is twice as wide, in the same plane.
      EXPECT_EQ(l.quad, l.slot == slot135::kHorizonPlane ? QuadKind::Horizon : QuadKind::Gauge);
      EXPECT_DOUBLE_EQ(l.z, dial::kSixpackDepth);
      EXPECT_EQ(l.clears_before, 1);
      EXPECT_TRUE(l.depth_test);
      // At rest every needle, card and plane stands upright, but for the vertical-speed
      // needle at 9 o'clock.
      const bool vsi_needle = instrument.centre.x == dial::kVsiCentre.x &&
                              instrument.centre.y == dial::kVsiCentre.y &&
                              l.slot == slot135::kShortNeedle;
      EXPECT_DOUBLE_EQ(WrapDegrees(l.angle), vsi_needle ? 90 : 0) << "slot " << l.slot;
    }
    EXPECT_EQ(layers, instrument.layers);
  }
  // Every layer lies on one of the instruments, and every picture of the set is drawn.
  EXPECT_EQ(f.layers.size(), 17u);
  EXPECT_EQ(slots_drawn.size(), static_cast<std::size_t>(slot135::kCount));
  EXPECT_EQ(state.Label1, "0");
  EXPECT_EQ(state.PanelHeading, 0);
}

TEST(Panel135FrameTest, BarsSwitchBlendingToAddForTheRestOfThisAndLaterPasses) {
  Panel135State state;
  const Frame first = Draw(Level(), state);
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(first[n].src, BlendFactor::SrcAlpha);
    EXPECT_EQ(first[n].dst, BlendFactor::One);
  }
  for (int n = 13; n <= 17; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(first[n].src, BlendFactor::One);
    EXPECT_EQ(first[n].dst, BlendFactor::One);
  }
  const Frame second = Draw(Level(), state, first.end_state);
  for (const ResolvedLayer& layer : second.layers) {
    EXPECT_EQ(layer.src, BlendFactor::One);
    EXPECT_EQ(layer.dst, BlendFactor::One);
    EXPECT_TRUE(layer.depth_test);
  }
}

TEST(Panel135FrameTest, AttitudeFollowsPitchAndBank) {
  // The plane moves by the pitch along its own turned vertical: P / 50 units towards the bank's
  // side, so the symbol at the centre reads the true pitch whatever the bank.
  struct Case {
    const char* what;
    double pitch, bank;
    double plane_x, plane_y, turn, turn_plane;
  } cases[] = {
      {"pitch 40 held at 26", 40, 0, 0, 1.52, 360, 0},
      {"pitch -40 held at -26", -40, 0, 0, 0.48, 360, 0},
      {"bank 45", 0, 45, 0, 1, 315, 30},
      {"bank -45", 0, -45, 0, 1, 405, -30},
      {"bank 20", 0, 20, 0, 1, 340, 20},
      {"pitch 25, bank 60", 25, 60, 0.5 * std::sqrt(3.0) / 2, 1.25, 300, 30},
      {"pitch -25, bank -135", -25, -135, 0.5 * std::sqrt(0.5), 1 + 0.5 * std::sqrt(0.5), 495, -30},
      {"pitch 10, bank 180 (arrives as -180)", 10, 180, 0, 0.8, 540, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reads135 r = Level();
    r.pitch = RawAngle(c.pitch);
    r.bank = RawAngle(c.bank);
    const Frame f = Draw(r);
    EXPECT_NEAR(f[10].x, c.plane_x, 1e-6);  // horizon plane
    EXPECT_NEAR(f[10].y, c.plane_y, 1e-6);
    EXPECT_EQ(f[10].quad, QuadKind::Horizon);
    EXPECT_DOUBLE_EQ(f[10].angle, c.turn);
    EXPECT_FALSE(f[10].single);
    EXPECT_DOUBLE_EQ(f[11].y, 1);           // face stays
    EXPECT_DOUBLE_EQ(f[12].angle, c.turn);  // bank scale
    EXPECT_DOUBLE_EQ(f[13].angle, 0);       // bars
    EXPECT_DOUBLE_EQ(f[17].angle, c.turn_plane);
  }
}

TEST(Panel135FrameTest, HeadingRuleAndTheCardsOnePassLag) {
  Panel135State state;
  Reads135 r = Level();
  r.heading = RawAngle(270);  // arrives negative
  Frame f = Draw(r, state);
  EXPECT_EQ(state.PanelHeading, 270);
  EXPECT_DOUBLE_EQ(f[1].angle, 0);  // still the previous pass's heading
  EXPECT_TRUE(f[1].single);

  f = Draw(r, state);
  EXPECT_DOUBLE_EQ(f[1].angle, 270);

  // North reads north: a jump from 135 to 000 (or to within half a degree of it) turns the
  // card to 000.
  for (const double north : {0.0, 359.6, 0.4}) {
    SCOPED_TRACE(north);
    r.heading = RawAngle(135);
    Draw(r, state);
    r.heading = RawAngle(north);
    Draw(r, state);
    EXPECT_EQ(state.PanelHeading, 0);
    f = Draw(r, state);
    EXPECT_DOUBLE_EQ(f[1].angle, 0);
  }

  r.heading = RawAngle(90);
  Draw(r, state);
  f = Draw(Reads135{}, state);  // heading read failed: keeps 90
  EXPECT_EQ(state.PanelHeading, 90);
  EXPECT_DOUBLE_EQ(f[1].angle, 90);
}

TEST(Panel135FrameTest, NeedlesAndLabel) {
  struct Case {
    const char* what;
    std::int32_t vertical_raw;
    std::int32_t airspeed_raw;
    double vs_angle, airspeed_angle;
    const char* label;
  } cases[] = {
      {"climb 5000 rests on the 2,000 ft/min stop", 5000, 12800, -63, 210, "153"},
      {"descent -5000 rests on the -2,000 ft/min stop", -5000, 0, 243, 360, "-153"},
      {"negative airspeed rests", 0, -256, 90, 360, "0"},
      {"220 kt on the top mark", 2601, 220 * 128, -63, 30, "153"},
      {"300 kt rests on the stop at the top mark", 0, 300 * 128, 90, 30, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reads135 r = Level();
    r.vertical_speed = c.vertical_raw;
    r.airspeed = c.airspeed_raw;
    Panel135State state;
    const Frame f = Draw(r, state);
    EXPECT_DOUBLE_EQ(f[15].angle, c.vs_angle);
    EXPECT_FALSE(f[15].single);
    EXPECT_DOUBLE_EQ(f[9].angle, c.airspeed_angle);
    EXPECT_TRUE(f[9].single);
    EXPECT_EQ(state.Label1, c.label);
  }
}

TEST(Panel135FrameTest, FailedVerticalSpeedRestsTheNeedleNotThePitch) {
  Reads135 r = Level();
  r.pitch = RawAngle(40);
  r.vertical_speed.reset();
  Panel135State state;
  const Frame f = Draw(r, state);
  EXPECT_DOUBLE_EQ(f[15].angle, 90);
  EXPECT_EQ(state.Label1, "0");
}

TEST(Panel135FrameTest, AltimeterPointersFromTheTwoReads) {
  // 1,000 m is 3,281 ft: 10,000 ft pointer, 1,000 ft needle, 100 ft needle.
  Reads135 r = Level();
  r.altitude = 1000;
  r.altitude_again = 1000;
  Frame f = Draw(r);
  EXPECT_EQ(f[5].slot, slot135::kTenThousandsPointer);
  EXPECT_FLOAT_EQ(static_cast<float>(f[5].angle), static_cast<float>(360 - 3281 * 0.0036));
  EXPECT_FLOAT_EQ(static_cast<float>(f[6].angle), static_cast<float>(360 - 3281 * 0.036));
  EXPECT_FLOAT_EQ(static_cast<float>(f[7].angle), static_cast<float>(360 - 3281 * 0.36));
  for (int n : {5, 6, 7}) EXPECT_TRUE(f[n].single);

  // The 1,000 and 10,000 ft pointers follow the first read, the 100 ft needle the second; a
  // failed second read falls back to the first.
  r.altitude_again = 2000;
  f = Draw(r);
  EXPECT_NEAR(f[5].angle, 360 - 3281 * 0.0036, 1e-3);
  EXPECT_NEAR(f[6].angle, 360 - 3281 * 0.036, 1e-3);
  EXPECT_NEAR(f[7].angle, 360 - 6562 * 0.36, 1e-3);
  r.altitude_again.reset();
  f = Draw(r);
  EXPECT_NEAR(f[7].angle, 360 - 3281 * 0.36, 1e-3);

  // Beyond the dial's range the pointers rest at its ends, -1,000 and 50,000 ft.
  r.altitude = r.altitude_again = 20000;  // 65,617 ft
  f = Draw(r);
  EXPECT_NEAR(f[5].angle, 360 - 180, 1e-3);
  EXPECT_NEAR(f[7].angle, 360 - 50000 * 0.36, 1e-2);
  r.altitude = r.altitude_again = -1000;  // -3,281 ft
  f = Draw(r);
  EXPECT_NEAR(f[5].angle, 360 + 3.6, 1e-3);
  EXPECT_NEAR(f[6].angle, 360 + 36, 1e-3);
}

// The link as a test sees it: an open link over the fake peer.
struct FakeSim {
  FakePeerLinkOs os;
  SimLink link{os};
  FakeSim() {
    LinkResult result = 0;
    EXPECT_TRUE(link.LinkOpen(0, result));
    os.read_offsets.clear();
    os.read_counts.clear();
  }
};

TEST(Panel135ReadsTest, EachValueHasItsOwnExchangeInThePanelsOrder) {
  FakeSim sim;
  sim.os.area.SetI32(0x0580, RawAngle(270));
  sim.os.area.SetI32(0x0574, 1000);
  sim.os.area.SetI32(0x02BC, 12800);
  sim.os.area.SetI32(0x057C, RawAngle(45));
  sim.os.area.SetI32(0x0578, RawAngle(-40));
  sim.os.area.SetI32(0x02C8, -5000);
  const int exchanges_before = sim.os.exchanges;
  const Reads135 r = ReadPass135(sim.link);

  EXPECT_EQ(sim.os.read_offsets,
            (std::vector<std::uint32_t>{0x0580, 0x0574, 0x0574, 0x02BC, 0x057C, 0x0578, 0x02C8}));
  EXPECT_EQ(sim.os.read_counts, std::vector<std::uint32_t>(7, 4));
  EXPECT_EQ(sim.os.exchanges - exchanges_before, 7);
  EXPECT_EQ(r.heading, RawAngle(270));
  EXPECT_EQ(r.altitude, 1000);
  EXPECT_EQ(r.altitude_again, 1000);
  EXPECT_EQ(r.airspeed, 12800);
  EXPECT_EQ(r.bank, RawAngle(45));
  EXPECT_EQ(r.pitch, RawAngle(-40));
  EXPECT_EQ(r.vertical_speed, -5000);

  sim.os.read_offsets.clear();
  float panel_heading = 0;
  HeadingStep(sim.link, panel_heading);
  EXPECT_EQ(sim.os.read_offsets, std::vector<std::uint32_t>{0x0580});
  EXPECT_EQ(panel_heading, 270);
}

TEST(Panel135ReadsTest, FailedExchangesLeaveTheirValuesOut) {
  // Link never opened: nothing is queued or sent, every value is missing.
  FakePeerLinkOs os;
  SimLink closed(os);
  const Reads135 none = ReadPass135(closed);
  EXPECT_EQ(os.sends, 0);
  EXPECT_FALSE(none.heading || none.altitude || none.altitude_again || none.bank || none.pitch ||
               none.vertical_speed);
  EXPECT_EQ(none.airspeed, 0);

  // Only the vertical speed's exchange fails.
  FakeSim sim;
  sim.os.area.SetI32(0x0578, RawAngle(10));
  sim.os.area.SetI32(0x02C8, 1700);
  sim.os.area.SetI32(0x02BC, 12800);
  sim.os.on_send = [&](int) {
    const auto& queue = sim.link.QueueList();
    return queue.empty() || queue.front().Offset != 0x02C8;
  };
  const Reads135 r = ReadPass135(sim.link);
  EXPECT_EQ(r.pitch, RawAngle(10));
  EXPECT_FALSE(r.vertical_speed.has_value());
  EXPECT_EQ(r.airspeed, 12800);
  Panel135State state;
  const Frame f = Draw(r, state);
  EXPECT_DOUBLE_EQ(f[15].angle, 90);
  EXPECT_EQ(state.Label1, "0");
}

}  // namespace

namespace {

// No data: one flag over each instrument, drawn after every layer so nothing covers it; the
// layers themselves are those of the same reads with data. With data: no flag at all.
TEST(Panel135FrameTest, NoDataFlagsEveryInstrumentAfterItsLayers) {
  Reads135 reads = Level();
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

// Every moving layer is clipped to the case of the instrument it lies on, and only to that;
// the dials and faces are not clipped, so their bezels and screws show whole.
TEST(Panel135FrameTest, MovingLayersAreClippedToTheirOwnCase) {
  Reads135 r = Level();
  r.pitch = RawAngle(25);
  r.bank = RawAngle(60);
  const Frame f = Draw(r);
  EXPECT_FALSE(f.clip_to_unknown_case);
  ASSERT_EQ(f.cases.size(), 6u);
  const std::set<int> moving = {slot135::kHeadingCard,  slot135::kLongNeedle,
                                slot135::kShortNeedle,  slot135::kTenThousandsPointer,
                                slot135::kHorizonPlane, slot135::kBankScale,
                                slot135::kTurnPlane};
  for (std::size_t i = 0; i < f.layers.size(); ++i) {
    const ResolvedLayer& l = f.layers[i];
    SCOPED_TRACE("layer " + std::to_string(i + 1));
    if (!moving.count(l.slot)) {
      EXPECT_EQ(l.clip, 0);
      continue;
    }
    ASSERT_GT(l.clip, 0);
    const ResolvedCase& c = f.cases.at(static_cast<std::size_t>(l.clip - 1));
    EXPECT_EQ(c.id, l.clip);
    // The plane is shifted by the pitch; its case stays at the instrument's centre.
    EXPECT_NEAR(std::hypot(c.x - l.x, c.y - l.y), l.slot == slot135::kHorizonPlane ? 0.5 : 0,
                1e-6);
    EXPECT_DOUBLE_EQ(c.z, dial::kSixpackDepth);
    EXPECT_FLOAT_EQ(static_cast<float>(c.radius), static_cast<float>(dial::kSixpackCaseRadius));
  }
}

}  // namespace
