/*
 * Checks the panel in two halves, drawing and reading. The frame tests fill a ReadsVor by hand,
 * pass it through BuildFrameVor and ResolveLayers, and compare positions, angles, clips and flags
 * with fixed numbers, counting layers from 1 in drawing order. A PanelVorState goes along with the
 * reads: button clicks change its labels, and drawing turns those into knob offsets and writes the
 * glideslope byte into another. The read pass is checked on its own against a fake peer whose
 * memory is set beforehand and which records the offsets and byte counts asked for.
 */
#include "vor/vor_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "glpanel/layers.h"
#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"

namespace {

using Frame = ResolvedFrame;

// The state is passed by reference because drawing writes labels into it that callers check
// afterwards. Reusing one state over several draws also keeps the offsets built up by clicks.
Frame Draw(const ReadsVor& reads, PanelVorState& state) {
  return ResolveLayers(BuildFrameVor(reads, state));
}
Frame Draw(const ReadsVor& reads) {
  PanelVorState state;
  return Draw(reads, state);
}

TEST(VorFrameTest, RestingFrameHasEveryLayerInPlace) {
  PanelVorState state;
  const Frame f = Draw(ReadsVor{}, state);  // every read failed
  ASSERT_EQ(f.layers.size(), 14u);
  struct Expected {
    int slot;
    QuadKind quad;
    double x, y, z, angle;
  } layers[] = {
      {0, QuadKind::Gauge, 1, 0.7, -5, 0},     {1, QuadKind::Gauge, 1, 0.7, -5, 0},
      {3, QuadKind::Knob, 0.43, 0.17, -4, 0},  {2, QuadKind::Gauge, 1, 0.7, -5, 180},
      {4, QuadKind::Gauge, 1, 0.7, -5, 0},     {0, QuadKind::Gauge, -1, 0.7, -5, 0},
      {1, QuadKind::Gauge, -1, 0.7, -5, 0},    {5, QuadKind::Gauge, -1, 1.2, -5, 0},
      {5, QuadKind::Gauge, -1.5, 0.7, -5, 90}, {6, QuadKind::Knob, -1.52, 0.18, -4, 0},
      {0, QuadKind::Gauge, -1, -0.7, -5, 0},   {1, QuadKind::Gauge, -1, -0.7, -5, 0},
      {5, QuadKind::Gauge, -1, -0.2, -5, 0},   {6, QuadKind::Knob, -1.52, -1.189997, -4, 0},
  };
  for (int n = 1; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const Expected& e = layers[n - 1];
    EXPECT_EQ(f[n].slot, e.slot);
    EXPECT_EQ(f[n].quad, e.quad);
    // Translations are single precision.
    EXPECT_FLOAT_EQ(static_cast<float>(f[n].x), static_cast<float>(e.x));
    // The lower knob's y has to stay -1.189997 in the table: -1.19 is about 25 float steps away,
    // and EXPECT_FLOAT_EQ accepts 4.
    EXPECT_FLOAT_EQ(static_cast<float>(f[n].y), static_cast<float>(e.y));
    EXPECT_DOUBLE_EQ(f[n].z, e.z);
    EXPECT_DOUBLE_EQ(f[n].angle, e.angle);
    EXPECT_EQ(f[n].single, n == 1);
  }
  EXPECT_EQ(state.Label1, "0");
  EXPECT_EQ(state.Label2, "Label2");
  EXPECT_EQ(state.Label3, "");
  EXPECT_EQ(state.Label4, "0");
}

// A full turn is 65536 raw units and halves round to the even degree: 4096 is 22.5 and gives 22,
// 12288 is 67.5 and gives 68. 65535 rounds up to 360 and is not wrapped to 0. The needle is drawn
// at 180 less the bearing, so 12288 gives 112.
TEST(VorFrameTest, AdfNeedleFromTheBearing) {
  struct Case {
    std::uint16_t raw;
    std::int32_t degrees;
  } cases[] = {{0, 0}, {32768, 180}, {65535, 360}, {4096, 22}, {12288, 68}, {16384, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(BearingAngle(c.raw), c.degrees);
    ReadsVor r;
    r.bearing = c.raw;
    EXPECT_DOUBLE_EQ(Draw(r)[4].angle, 180 - c.degrees);
  }
}

TEST(VorFrameTest, CardsAndKnobsTurnWithHeadingAndCourses) {
  ReadsVor r;
  r.heading = 400;  // no wrap, no clamp
  r.C1 = 90;
  r.C2 = 270;
  const Frame f = Draw(r);
  // A card and the knob of the same instrument turn by equal and opposite angles.
  EXPECT_DOUBLE_EQ(f[1].angle, 400);
  EXPECT_DOUBLE_EQ(f[3].angle, -400);
  EXPECT_DOUBLE_EQ(f[6].angle, 90);
  EXPECT_DOUBLE_EQ(f[10].angle, -90);
  EXPECT_DOUBLE_EQ(f[11].angle, 270);
  EXPECT_DOUBLE_EQ(f[14].angle, -270);
}

// Bytes above 128 count as negative, so 129 is 129 - 256 = -127, while 128 stays positive and is
// drawn as 127. The deviation bars turn by the shown value over 4.23; the glideslope bar starts
// from 90 and turns by a quarter of it, so 127 gives 58.25.
TEST(VorFrameTest, DeviationAndGlideslopeBytes) {
  // Full scale is 127 either way: the one byte beyond it (128) rests the bars on that stop.
  struct Case {
    std::uint8_t b;
    float deflection;
    float shown;
  } cases[] = {{0, 0, 0},         {127, 127, 127}, {128, 128, 127},
               {129, -127, -127}, {254, -2, -2},   {255, -1, -1}};
  for (const Case& c : cases) {
    // Without the cast the trace would print the byte as a character.
    SCOPED_TRACE(static_cast<int>(c.b));
    EXPECT_EQ(ByteDeflection(c.b), c.deflection);
    ReadsVor r;
    r.D1 = c.b;
    r.D2 = c.b;
    r.G = c.b;
    PanelVorState state;
    const Frame f = Draw(r, state);
    EXPECT_NEAR(f[8].angle, c.shown / 4.23, 1e-12);
    EXPECT_NEAR(f[13].angle, c.shown / 4.23, 1e-12);
    EXPECT_NEAR(f[9].angle, 90 - c.shown / 4.0, 1e-12);
    // Label1 shows the glideslope byte unsigned.
    EXPECT_EQ(state.Label1, std::to_string(c.b));
  }
  EXPECT_NEAR(127 / 4.23, 30.02, 0.005);
  ReadsVor g;
  g.G = 128;
  EXPECT_DOUBLE_EQ(Draw(g)[9].angle, 90 - 127 / 4.0);
}

TEST(VorFrameTest, HiddenButtonsMoveTheUpperCourseKnob) {
  PanelVorState state;
  Command3Click(state);  // no value counts as 0
  Frame f = Draw(ReadsVor{}, state);
  EXPECT_EQ(state.Label3, "0.01");
  EXPECT_FLOAT_EQ(static_cast<float>(f[10].x), -1.51f);

  // Clicks add up in the one state: 0.01 - 0.02 leaves Label3 at -0.01, which moves x from -1.52
  // to -1.53, and three Command1 clicks raise y from 0.18 to 0.21.
  Command2Click(state);
  Command2Click(state);
  Command1Click(state);
  Command1Click(state);
  Command1Click(state);
  f = Draw(ReadsVor{}, state);
  EXPECT_EQ(state.Label3, "-0.01");
  EXPECT_EQ(state.Label4, "0.03");
  EXPECT_FLOAT_EQ(static_cast<float>(f[10].x), -1.53f);
  EXPECT_FLOAT_EQ(static_cast<float>(f[10].y), 0.21f);
  // The lower knob does not move.
  EXPECT_FLOAT_EQ(static_cast<float>(f[14].x), -1.52f);

  PanelVorState left;
  Command2Click(left);
  Command4Click(left);
  Draw(ReadsVor{}, left);
  EXPECT_EQ(left.Label3, "-0.01");
  EXPECT_EQ(left.Label4, "-0.01");
}

TEST(VorReadsTest, ReadOrderCountsAndValues) {
  FakePeerLinkOs os;
  SimLink link(os);
  LinkResult result = 0;
  ASSERT_TRUE(link.LinkOpen(0, result));
  // Cleared after the open so that the lists hold only what ReadPassVor asks for.
  os.read_offsets.clear();
  os.read_counts.clear();
  os.area.SetU16(0x0C6A, 12288);
  os.area.SetU16(0x0C3E, 0x1234);
  os.area.SetU16(0x0C6C, 400);
  os.area.SetU16(0x0C4E, 90);
  os.area.SetU16(0x0C5E, 270);
  os.area.SetU8(0x0C59, 129);
  os.area.SetU8(0x0C48, 127);
  os.area.SetU16(0x0C49, 0x7F00 | 255);  // the second byte is not the glideslope

  const ReadsVor r = ReadPassVor(link);
  EXPECT_EQ(os.read_offsets, (std::vector<std::uint32_t>{0x0C6A, 0x0C3E, 0x0C6C, 0x0C4E, 0x0C5E,
                                                         0x0C59, 0x0C48, 0x0C49}));
  EXPECT_EQ(os.read_counts, (std::vector<std::uint32_t>{2, 2, 2, 2, 2, 1, 1, 2}));
  EXPECT_EQ(r.bearing, 12288);
  EXPECT_EQ(r.heading, 400);
  EXPECT_EQ(r.C1, 90);
  EXPECT_EQ(r.C2, 270);
  EXPECT_EQ(r.D2, 129);
  EXPECT_EQ(r.D1, 127);
  EXPECT_EQ(r.G, 255);

  // With the link closed every value rests at 0.
  SimLink closed(os);
  // This link shares the fake whose memory still holds the values set above, but it is never
  // opened, so the zeros come from the closed link and not from empty memory.
  const ReadsVor none = ReadPassVor(closed);
  EXPECT_FALSE(none.bearing || none.spare || none.heading);
  EXPECT_EQ(none.C1 + none.C2 + none.D1 + none.D2 + none.G, 0);
}

}  // namespace

namespace {

// No data: one flag over each instrument, drawn after every layer so nothing covers it; the
// layers themselves are those of the same reads with data. With data: no flag at all.
TEST(VorFrameTest, NoDataFlagsEveryInstrumentAfterItsLayers) {
  ReadsVor reads;
  const Frame with_data = Draw(reads);
  EXPECT_TRUE(with_data.flags.empty());
  reads.no_data = true;
  const Frame flagged = Draw(reads);
  const dial::PanelPoint centres[] = {dial::kUpperVorCentre, dial::kLowerVorCentre, dial::kAdfCentre};
  ASSERT_EQ(flagged.flags.size(), std::size(centres));
  for (std::size_t i = 0; i < std::size(centres); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(flagged.flags[i].x, centres[i].x);
    EXPECT_FLOAT_EQ(flagged.flags[i].y, centres[i].y);
    EXPECT_FLOAT_EQ(flagged.flags[i].z, dial::kVorDepth);
    EXPECT_EQ(flagged.flags[i].layers_before, flagged.layers.size());
  }
  EXPECT_EQ(flagged.layers.size(), with_data.layers.size());
  EXPECT_EQ(flagged.end_state.src, with_data.end_state.src);
  EXPECT_EQ(flagged.stack_depth_at_end, 0);
}

}  // namespace

namespace {

// The cards, the needle and the bars are clipped to their own instrument's case, which lies at
// the instrument's centre (the bars' pivots are off it); the overlays, masks and knobs are not.
TEST(VorFrameTest, MovingLayersAreClippedToTheirOwnCase) {
  ReadsVor r;
  r.D1 = r.D2 = r.G = 127;
  r.bearing = 20000;
  PanelVorState state;
  const Frame f = Draw(r, state);
  EXPECT_FALSE(f.clip_to_unknown_case);
  ASSERT_EQ(f.cases.size(), 3u);
  // Indexed by Expected::instrument, so the order here must match the numbering there.
  const dial::PanelPoint centre_of[] = {dial::kAdfCentre, dial::kUpperVorCentre,
                                        dial::kLowerVorCentre};
  struct Expected {
    int layer;
    int instrument;  // 0 ADF, 1 upper, 2 lower; -1 not clipped
  } expected[] = {{1, 0}, {2, -1}, {3, -1}, {4, 0},  {5, -1}, {6, 1},  {7, -1},
                  {8, 1}, {9, 1},  {10, -1}, {11, 2}, {12, -1}, {13, 2}, {14, -1}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.layer);
    if (e.instrument < 0) {
      EXPECT_EQ(f[e.layer].clip, 0);
      continue;
    }
    // A clip is a case's index plus 1, with 0 for unclipped. The assertion ends the test before 0
    // - 1 could become a huge index.
    ASSERT_GT(f[e.layer].clip, 0);
    const ResolvedCase& c = f.cases.at(static_cast<std::size_t>(f[e.layer].clip - 1));
    EXPECT_NEAR(c.x, centre_of[e.instrument].x, 1e-6);
    EXPECT_NEAR(c.y, centre_of[e.instrument].y, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(c.radius), static_cast<float>(dial::kVorCaseRadius));
  }
}

}  // namespace
