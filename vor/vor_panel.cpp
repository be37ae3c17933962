#include "vor/vor_panel.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "controls/controls.h"
#include "link/sim_values.h"
#include "glpanel/no_data_flag.h"
#include "link/sim_value.h"
#include "link/sim_values.h"

namespace {

// Distance the knob moves per click, in the same units as the dial positions.
constexpr double kKnobStep = 0.01;

}  // namespace

std::int32_t BearingAngle(std::uint16_t raw) {
  // Widening before the multiplication keeps the product in range: 65535 * 360 is 23592600.
  return static_cast<std::int32_t>(std::nearbyint((std::int32_t{raw} * 360) / dial::kBearingRawPerTurn));
}

float ByteDeflection(std::uint8_t b) {
  // 200 gives -56 and 255 gives -1. 128 stays +128, which a cast to a signed byte would turn into
  // -128.
  return b <= 128 ? static_cast<float>(b) : static_cast<float>(b - 256);
}

std::string DisplayNumber(double value, int digits) {
  char text[40];
  // %g drops trailing zeros, so 0.01 at 15 digits prints as "0.01".
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

ReadsVor ReadPassVor(SimLink& link) {
  using namespace sim_values;
  static_assert(kAdfBearing.width == 2 && kAdfBearingCopy.width == 2 && kAdfCard.width == 2 &&
                kNav1Course.width == 2 && kNav2Course.width == 2 && kNav1Deviation.width == 1 &&
                kNav2Deviation.width == 1 && kNav1Glideslope.width == 1);
  ReadsVor reads;
  reads.bearing = ReadSim<std::uint16_t>(link, kAdfBearing.offset);
  reads.spare = ReadSim<std::uint16_t>(link, kAdfBearingCopy.offset);
  reads.heading = ReadSim<std::uint16_t>(link, kAdfCard.offset);
  ReadSimValue(link, kNav1Course.offset, 2, &reads.C1);
  ReadSimValue(link, kNav2Course.offset, 2, &reads.C2);
  ReadSimValue(link, kNav2Deviation.offset, 1, &reads.D2);
  ReadSimValue(link, kNav1Deviation.offset, 1, &reads.D1);
  // The glideslope comes as two bytes; only the first is the glideslope.
  std::uint8_t glideslope[2] = {0, 0};
  static_assert(kNav1Glideslope.read_bytes == sizeof glideslope);
  ReadSimValue(link, kNav1Glideslope.offset, sizeof glideslope, glideslope);
  reads.G = glideslope[0];
  return reads;
}

DrawList BuildFrameVor(const ReadsVor& reads, PanelVorState& state) {
  using namespace slotvor;
  using namespace dial;
  constexpr Position kAdf = At(kAdfCentre, kVorDepth);
  constexpr Position kUpper = At(kUpperVorCentre, kVorDepth);
  constexpr Position kLower = At(kLowerVorCentre, kVorDepth);
  constexpr QuadKind kKnob = QuadKind::Knob;

  const std::int32_t a = reads.bearing ? BearingAngle(*reads.bearing) : 0;
  const float h = reads.heading ? static_cast<float>(*reads.heading) : 0.0f;
  const std::int32_t c1 = reads.C1;
  const std::int32_t c2 = reads.C2;

  state.Label3 = state.KnobAdjustX ? DisplayNumber(*state.KnobAdjustX, 15) : std::string();
  state.Label4 = DisplayNumber(state.KnobAdjustY, 7);
  state.Label1 = std::to_string(reads.G);
  // The hidden buttons move the upper course knob.
  const Position upper_knob{
      static_cast<float>(kUpperObsKnob.x + state.KnobAdjustX.value_or(0.0)),
      static_cast<float>(static_cast<double>(state.KnobAdjustY) + kUpperObsKnob.y),
      static_cast<float>(kKnobDepth)};

  // The cards, needle and bars are drawn inside their instrument's case; the knobs stand
  // beside the cases. Every layer adds into the frame; the card overlays lie under every knob
  // drawn before them, so they come from the base picture. The ADF's mask is drawn where its knob
  // stands nearer, so it is drawn with every pass.
  enum : int { kAdfCase = 1, kUpperCase, kLowerCase };
  constexpr float kCaseRadius = static_cast<float>(kVorCaseRadius);
  const Case cases[] = {
      {kAdfCase, kAdf, kCaseRadius},
      {kUpperCase, kUpper, kCaseRadius},
      {kLowerCase, kLower, kCaseRadius},
  };
  const Layer layers[] = {
      // ADF: the card turned by the heading, its knob the other way, the needle by the bearing.
      Clipped({kCompassCard, kAdf, Single(h)}, kAdfCase),
      BaseOver({kCardOverlay, kAdf}),
      {kHeadingKnob, At(kAdfKnob, kKnobDepth), Double(-static_cast<double>(h)), LayerBlend::Keep, kKnob},
      Clipped({kAdfNeedle, kAdf, Double(AdfNeedleTurn(a))}, kAdfCase),
      {kAdfMask, kAdf},

      // Upper VOR, with the glideslope bar and the adjustable course knob.
      Clipped({kCompassCard, kUpper, Double(c1)}, kUpperCase),
      BaseOver({kCardOverlay, kUpper}),
      Clipped({kDeviationBar, At(kUpperCourseBarPivot, kVorDepth),
               Double(CourseBarTurn(ByteDeflection(reads.D1)))},
              kUpperCase),
      Clipped({kDeviationBar, At(kGlideBarPivot, kVorDepth),
               Double(GlideBarTurn(ByteDeflection(reads.G)))},
              kUpperCase),
      {kObsKnob, upper_knob, Double(-c1), LayerBlend::Keep, kKnob},

      // Lower VOR.
      Clipped({kCompassCard, kLower, Double(c2)}, kLowerCase),
      BaseOver({kCardOverlay, kLower}),
      Clipped({kDeviationBar, At(kLowerCourseBarPivot, kVorDepth),
               Double(CourseBarTurn(ByteDeflection(reads.D2)))},
              kLowerCase),
      {kObsKnob, At(kLowerObsKnob, kKnobDepth), Double(-c2), LayerBlend::Keep, kKnob},
  };
  DrawList list;
  list.reserve(80);
  list.push_back(OpClear());
  AddCases(list, cases);
  AddLayers(list, layers);
  if (reads.no_data) {
    // The dials fill less of their quads here than the six-pack's do.
    const Position flags[] = {kUpper, kLower, kAdf};
    AddNoDataFlags(list, flags, 0.65f);
  }
  return list;
}

const std::vector<std::pair<std::string, std::string>> kVorDefaultKeys = {
    {"course1.up", "key Right"}, {"course1.down", "key Left"},
    {"course2.up", "key Up"},    {"course2.down", "key Down"},
    {"heading.up", "key PageUp"}, {"heading.down", "key PageDown"},
};

void AddVorControls(ControlSet& controls) {
  // A knob's centre as the 45-degree projection puts it: eye units over the half height of the
  // view at the knob's depth (its quad lies 0.1 in front of its translation).
  const double half_height = (0.1 - dial::kKnobDepth) * std::tan(std::numbers::pi / 8);
  const auto at = [&](dial::PanelPoint p) {
    // A knob is drawn 0.1 across; the place to turn it is three times as wide, for a finger.
    return ControlPlace::Circle(p.x / half_height, -p.y / half_height, 0.3 / half_height);
  };
  controls.Add({"course1", "the course C1", ControlKind::Degrees, sim_values::kNav1Course.offset,
                at(dial::kUpperObsKnob)});
  controls.Add({"course2", "the course C2", ControlKind::Degrees, sim_values::kNav2Course.offset,
                at(dial::kLowerObsKnob)});
  controls.Add({"heading", "the ADF's heading", ControlKind::Degrees, sim_values::kAdfCard.offset,
                at(dial::kAdfKnob)});
}

void Command1Click(PanelVorState& state) {
  state.KnobAdjustY = static_cast<float>(static_cast<double>(state.KnobAdjustY) + kKnobStep);
}
void Command4Click(PanelVorState& state) {
  state.KnobAdjustY = static_cast<float>(static_cast<double>(state.KnobAdjustY) - kKnobStep);
}
void Command3Click(PanelVorState& state) {
  // The first click starts from 0 and gives the offset a value. Moving back to 0 does not empty it
  // again, so Label3 then shows "0".
  state.KnobAdjustX = state.KnobAdjustX.value_or(0.0) + kKnobStep;
}
void Command2Click(PanelVorState& state) {
  state.KnobAdjustX = state.KnobAdjustX.value_or(0.0) - kKnobStep;
}
