#include "sixpack136/panel136.h"

#include "glpanel/no_data_flag.h"
#include "sixpack/sixpack_rules.h"

Reads136 ReadPass136(SimLink& link) {
  Reads136 reads;
  reads.heading = ReadSimInt32(link, sim_values::kHeading);
  reads.bank = ReadSimInt32(link, sim_values::kBank);
  reads.pitch = ReadSimInt32(link, sim_values::kPitch);
  reads.altitude = ReadSimInt32(link, sim_values::kAltitude);
  reads.altitude_again = ReadSimInt32(link, sim_values::kAltitude);
  reads.vertical_speed = ReadSimInt32(link, sim_values::kVerticalSpeed);
  ReadSimValue(link, sim_values::kAirspeed.offset, kSixpackValueBytes, &reads.airspeed);
  return reads;
}

DrawList BuildFrame136(const Reads136& reads, Panel136State& state) {
  using namespace slot136;
  using namespace dial;
  constexpr Position kHeading = At(kHeadingCentre, kSixpackDepth);
  constexpr Position kAltimeter = At(kAltimeterCentre, kSixpackDepth);
  constexpr Position kAirspeed = At(kAirspeedCentre, kSixpackDepth);
  constexpr Position kAttitude = At(kAttitudeCentre, kSixpackDepth);
  constexpr Position kVsi = At(kVsiCentre, kSixpackDepth);
  constexpr Position kTurn = At(kTurnCentre, kSixpackDepth);
  constexpr float kCaseRadius = static_cast<float>(kSixpackCaseRadius);

  const std::int32_t b = reads.bank ? AngleRule(*reads.bank) : 0;
  const std::int32_t p = reads.pitch ? ClampPitch(AngleRule(*reads.pitch)) : 0;
  ApplyHeadingRule(reads.heading ? std::optional(AngleRule(*reads.heading)) : std::nullopt,
                   state.PanelHeading);
  // The card shows the heading of the previous pass.
  const float card = state.CardAngle;
  state.CardAngle = state.PanelHeading;

  std::int32_t a = reads.altitude ? AltitudeFeet(*reads.altitude) : 0;
  const double thousands = ThousandsNeedleTurn(a);
  const double ten_thousands = TenThousandsPointerTurn(a);
  if (reads.altitude_again) a = AltitudeFeet(*reads.altitude_again);
  const double hundreds = HundredsNeedleTurn(a);
  // A failed vertical-speed read rests the needle rather than showing the pitch.
  const std::int32_t v = reads.vertical_speed ? VerticalSpeedNeedle(*reads.vertical_speed) : 0;
  const std::int32_t s = AirspeedNeedle(reads.airspeed);

  DrawList list;
  list.reserve(80);
  list.push_back(OpClear());
  // The pass leaves the model-view matrix as it found it.
  list.push_back(OpPush());
  // Every moving layer is drawn inside its instrument's case, whatever the pitch and bank.
  const Case cases[] = {
      {kAirspeedCase, kAirspeed, kCaseRadius}, {kAttitudeCase, kAttitude, kCaseRadius},
      {kAltimeterCase, kAltimeter, kCaseRadius}, {kTurnCase, kTurn, kCaseRadius},
      {kHeadingCase, kHeading, kCaseRadius},     {kVsiCase, kVsi, kCaseRadius},
  };
  AddCases(list, cases);

  // Attitude: the plane turns with the bank and moves with the pitch along its own turned axis,
  // so the symbol reads the true pitch at any bank; the masks and the bank scale stay centred
  // and turned, so the matrix is moved back before them, and drawn where it stands; the bars
  // are drawn turned back upright. Each mask multiplies what lies beneath; the image after it
  // adds into what the mask blackened.
  AddLayer(list, Clipped(HorizonPlane(kHorizonPlane, kAttitude, b, p), kAttitudeCase));
  list.push_back(OpTranslate(0, static_cast<float>(PitchShift(-p)), 0));
  list.push_back(OpEnableBlend());
  list.push_back(OpDisableDepthTest());
  const Layer turned[] = {
      {.slot = kPlaneMask, .blend = LayerBlend::Mask, .clip = kAttitudeCase},
      {.slot = kBankScale, .blend = LayerBlend::Add, .clip = kAttitudeCase},
      {.slot = kBankMask, .blend = LayerBlend::Mask, .clip = kAttitudeCase},
      {.slot = kBankScale, .blend = LayerBlend::Add, .clip = kAttitudeCase},
  };
  AddLayers(list, turned);
  list.push_back(OpRotate(b + kFullTurn, false));
  const Layer upright[] = {
      {.slot = kBarsMask, .blend = LayerBlend::Mask},
      {.slot = kAttitudeBars, .blend = LayerBlend::Add},
  };
  AddLayers(list, upright);

  // The instruments tile the panel and, but for the attitude indicator's masks, every layer adds
  // into the frame: the fixed layers of the other five come from the base picture.
  const Layer layers[] = {
      Clipped({kHeadingCard, kHeading, Single(card)}, kHeadingCase),
      BaseOver({kHeadingMask, kHeading}),
      BaseOver({kAttitudeFace, kHeading}),

      Base({kAltimeterDial, kAltimeter}),
      Clipped({kTenThousandsPointer, kAltimeter, Single(ten_thousands)}, kAltimeterCase),
      Clipped({kShortNeedle, kAltimeter, Single(thousands)}, kAltimeterCase),
      Clipped({kLongNeedle, kAltimeter, Single(hundreds)}, kAltimeterCase),

      Base({kVsiDial, kVsi}),
      Clipped({kShortNeedle, kVsi, Double(VsiNeedleTurn(v))}, kVsiCase),

      Base({kTurnDial, kTurn}),
      Clipped({kTurnPlane, kTurn, Double(TurnAngle(b))}, kTurnCase),

      Base({kAirspeedDial, kAirspeed}),
      Clipped({kLongNeedle, kAirspeed, Single(ClockwiseTurn(s))}, kAirspeedCase),

      // The attitude face goes on last, over the whole indicator.
      {kAttitudeFace, kAttitude},
  };
  AddLayers(list, layers);
  if (reads.no_data) {
    const Position flags[] = {kAirspeed, kAttitude, kAltimeter, kTurn, kHeading, kVsi};
    AddNoDataFlags(list, flags);
  }
  list.push_back(OpPop());
  return list;
}
