#include "sixpack135/panel135.h"

#include "sixpack135/sixpack_rules.h"

const char* const kTextureFiles135[kTextureCount135] = {
    "Directional_Gyro_Card.BMP",
    "Directional_Gyro_Mask.BMP",
    "airspeed24.BMP",
    "barramiles.BMP",
    "altimetro.BMP",
    "barracien.BMP",
    "Directional_Gyro_Background.BMP",
    "actitudfondo.BMP",
    "actitudplano.BMP",
    "actitudbars.BMP",
    "actitudbank.BMP",
    "VerticalSpeed.BMP",
    "fondoangulo.BMP",
    "angulo.BMP",
};

Reads135 ReadPass135(SimLink& link) {
  Reads135 reads;
  reads.heading = ReadSimInt32(link, kHeadingOffset);
  reads.altitude = ReadSimInt32(link, kAltitudeOffset);
  reads.altitude_again = ReadSimInt32(link, kAltitudeOffset);
  // The airspeed is taken as the variable holds it, exchanged or not (0 when it failed).
  ReadSimValue(link, kAirspeedOffset, kSixpackValueBytes, &reads.airspeed);
  reads.bank = ReadSimInt32(link, kBankOffset);
  reads.pitch = ReadSimInt32(link, kPitchOffset);
  reads.vertical_speed = ReadSimInt32(link, kVerticalSpeedOffset);
  return reads;
}

void HeadingStep(SimLink& link, float& panel_heading) {
  const std::optional<std::int32_t> raw = ReadSimInt32(link, kHeadingOffset);
  ApplyHeadingRule(raw ? AngleRule(*raw) : 0, panel_heading);
}

DrawList BuildFrame135(const Reads135& reads, Panel135State& state) {
  DrawList list;
  list.reserve(64);

  ApplyHeadingRule(reads.heading ? AngleRule(*reads.heading) : 0, state.PanelHeading);
  list.push_back(OpClear());

  // Heading indicator: the card shows the heading of the previous pass.
  AddLayer(list, 0, -1, -6, state.CardAngle, kSingle, 0);
  state.CardAngle = state.PanelHeading;
  AddLayer(list, 0, -1, -6, 1);
  AddLayer(list, 0, -1, -6, 6);

  // Altimeter: the slow needle from the first read, the fast one from the second.
  AddLayer(list, 2, 1, -6, 4);
  std::int32_t a = reads.altitude ? AltitudeFeet(*reads.altitude) : 0;
  AddLayer(list, 2, 1, -6, 360 - a / 27.75, kSingle, 5);
  if (reads.altitude_again) {
    a = AltitudeFeet(*reads.altitude_again);
    state.Label1 = std::to_string(a);
  }
  AddLayer(list, 2, 1, -6, 360 - a / 2.775, kSingle, 3);

  // Airspeed.
  AddLayer(list, -2, 1, -6, 2);
  const std::int32_t s = AirspeedNeedle(reads.airspeed);
  AddLayer(list, -2, 1, -6, 360 - s, kSingle, 3);

  // Attitude: the plane and the bank scale turn with the bank, the plane moves with pitch.
  const std::int32_t b = reads.bank ? AngleRule(*reads.bank) : 0;
  std::int32_t p = 0;
  if (reads.pitch) {
    p = ClampPitch(AngleRule(*reads.pitch));
    state.Label1 = std::to_string(p);
  }
  AddLayer(list, 0, static_cast<float>(1 + p / 50.0), -6, 360 - b, kDouble, 8);
  AddLayer(list, 0, 1, -6, 7);
  AddLayer(list, 0, 1, -6, 360 - b, kDouble, 10);
  list.push_back(OpBlend(BlendFactor::One, BlendFactor::One));
  AddLayer(list, 0, 1, -6, 9);

  // Vertical speed: a failed read rests the needle rather than showing the pitch.
  AddLayer(list, 2, -1, -6, 11);
  const std::int32_t v = reads.vertical_speed ? VerticalSpeedNeedle(*reads.vertical_speed) : 0;
  state.Label1 = std::to_string(v);
  AddLayer(list, 2, -1, -6, 90 - v, kDouble, 5);

  // Turn coordinator.
  AddLayer(list, -2, -1, -6, 12);
  AddLayer(list, -2, -1, -6, TurnAngle(b), kDouble, 13);
  return list;
}
