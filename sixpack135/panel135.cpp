#include "sixpack135/panel135.h"

#include "glpanel/no_data_flag.h"
#include "sixpack/sixpack_rules.h"

Reads135 ReadPass135(SimLink& link) {
  Reads135 reads;
  reads.heading = ReadSimInt32(link, sim_values::kHeading);
  reads.altitude = ReadSimInt32(link, sim_values::kAltitude);
  reads.altitude_again = ReadSimInt32(link, sim_values::kAltitude);
  // The airspeed is taken as the variable holds it, exchanged or not (0 when it failed).
  ReadSimValue(link, sim_values::kAirspeed.offset, kSixpackValueBytes, &reads.airspeed);
  reads.bank = ReadSimInt32(link, sim_values::kBank);
  reads.pitch = ReadSimInt32(link, sim_values::kPitch);
  reads.vertical_speed = ReadSimInt32(link, sim_values::kVerticalSpeed);
  return reads;
}

void HeadingStep(SimLink& link, float& panel_heading) {
  const std::optional<std::int32_t> raw = ReadSimInt32(link, sim_values::kHeading);
  ApplyHeadingRule(raw ? std::optional(AngleRule(*raw)) : std::nullopt, panel_heading);
}

DrawList BuildFrame135(const Reads135& reads, Panel135State& state) {
  using namespace slot135;
  using namespace dial;
  constexpr Position kHeading = At(kHeadingCentre, kSixpackDepth);
  constexpr Position kAltimeter = At(kAltimeterCentre, kSixpackDepth);
  constexpr Position kAirspeed = At(kAirspeedCentre, kSixpackDepth);
  constexpr Position kAttitude = At(kAttitudeCentre, kSixpackDepth);
  constexpr Position kVsi = At(kVsiCentre, kSixpackDepth);
  constexpr Position kTurn = At(kTurnCentre, kSixpackDepth);
  constexpr float kCaseRadius = static_cast<float>(kSixpackCaseRadius);

  ApplyHeadingRule(reads.heading ? std::optional(AngleRule(*reads.heading)) : std::nullopt,
                   state.PanelHeading);
  // The card shows the heading of the previous pass.
  const float card = state.CardAngle;
  state.CardAngle = state.PanelHeading;

  // The 1,000 and 10,000 ft pointers from the first altitude read, the 100 ft needle from the
  // second.
  std::int32_t a = reads.altitude ? AltitudeFeet(*reads.altitude) : 0;
  const double thousands = ThousandsNeedleTurn(a);
  const double ten_thousands = TenThousandsPointerTurn(a);
  if (reads.altitude_again) {
    a = AltitudeFeet(*reads.altitude_again);
    state.Label1 = std::to_string(a);
  }
  const double hundreds = HundredsNeedleTurn(a);

  const std::int32_t s = AirspeedNeedle(reads.airspeed);
  const std::int32_t b = reads.bank ? AngleRule(*reads.bank) : 0;
  std::int32_t p = 0;
  if (reads.pitch) {
    p = ClampPitch(AngleRule(*reads.pitch));
    state.Label1 = std::to_string(p);
  }
  // A failed vertical-speed read rests the needle rather than showing the pitch.
  const std::int32_t v = reads.vertical_speed ? VerticalSpeedNeedle(*reads.vertical_speed) : 0;
  state.Label1 = std::to_string(v);

  // Every moving layer is drawn inside its instrument's case, whatever the pitch and bank. The
  // instruments tile the panel and every layer adds into the frame, so each fixed layer comes from
  // the base picture.
  const Case cases[] = {
      {kAirspeedCase, kAirspeed, kCaseRadius}, {kAttitudeCase, kAttitude, kCaseRadius},
      {kAltimeterCase, kAltimeter, kCaseRadius}, {kTurnCase, kTurn, kCaseRadius},
      {kHeadingCase, kHeading, kCaseRadius},     {kVsiCase, kVsi, kCaseRadius},
  };
  const Layer layers[] = {
      Clipped({kHeadingCard, kHeading, Single(card)}, kHeadingCase),
      BaseOver({kHeadingMask, kHeading}),
      BaseOver({kHeadingTop, kHeading}),

      Base({kAltimeterDial, kAltimeter}),
      Clipped({kTenThousandsPointer, kAltimeter, Single(ten_thousands)}, kAltimeterCase),
      Clipped({kShortNeedle, kAltimeter, Single(thousands)}, kAltimeterCase),
      Clipped({kLongNeedle, kAltimeter, Single(hundreds)}, kAltimeterCase),

      Base({kAirspeedDial, kAirspeed}),
      Clipped({kLongNeedle, kAirspeed, Single(ClockwiseTurn(s))}, kAirspeedCase),

      // The plane and the bank scale turn with the bank; the plane moves with the pitch along
      // its own turned axis, so the symbol reads the true pitch at any bank. The bars switch the
      // blending to adding for the rest of this pass and the next ones.
      Clipped(HorizonPlane(kHorizonPlane, kAttitude, b, p), kAttitudeCase),
      BaseOver({kAttitudeFace, kAttitude}),
      Clipped({kBankScale, kAttitude, Double(ClockwiseTurn(b))}, kAttitudeCase),
      BaseOver({.slot = kAttitudeBars, .at = kAttitude, .blend = LayerBlend::Add}),

      Base({kVsiDial, kVsi}),
      Clipped({kShortNeedle, kVsi, Double(VsiNeedleTurn(v))}, kVsiCase),

      Base({kTurnDial, kTurn}),
      Clipped({kTurnPlane, kTurn, Double(TurnAngle(b))}, kTurnCase),
  };
  DrawList list;
  list.reserve(96);
  list.push_back(OpClear());
  AddCases(list, cases);
  AddLayers(list, layers);
  if (reads.no_data) {
    const Position flags[] = {kAirspeed, kAttitude, kAltimeter, kTurn, kHeading, kVsi};
    AddNoDataFlags(list, flags);
  }
  return list;
}
