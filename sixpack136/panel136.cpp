#include "sixpack136/panel136.h"

#include "sixpack135/sixpack_rules.h"

const char* const kTextureFiles136[kTextureCount136] = {
    "actitudbank.BMP",
    "actitudplano.BMP",
    "actitudbankmask.BMP",
    "actitudbarsmask.BMP",
    "actitudbars.BMP",
    "actitudplanomask.BMP",
    "Directional_Gyro_Card.BMP",
    "Directional_Gyro_Mask.BMP",
    "actitudfondo.BMP",
    "altimetro.BMP",
    "barracien.BMP",
    "barramiles.BMP",
    "VerticalSpeed.BMP",
    "fondoangulo.BMP",
    "angulo.BMP",
    "airspeed24.BMP",
};

namespace {

// A mask multiplies what lies beneath; the image after it adds into what the mask blackened.
void AddMask(DrawList& list, int slot) {
  list.push_back(OpBlend(BlendFactor::DstColor, BlendFactor::Zero));
  list.push_back(OpQuad(slot));
}
void AddImage(DrawList& list, int slot) {
  list.push_back(OpBlend(BlendFactor::One, BlendFactor::One));
  list.push_back(OpQuad(slot));
}

}  // namespace

Reads136 ReadPass136(SimLink& link) {
  Reads136 reads;
  reads.heading = ReadSimInt32(link, kHeadingOffset);
  reads.bank = ReadSimInt32(link, kBankOffset);
  reads.pitch = ReadSimInt32(link, kPitchOffset);
  reads.altitude = ReadSimInt32(link, kAltitudeOffset);
  reads.altitude_again = ReadSimInt32(link, kAltitudeOffset);
  reads.vertical_speed = ReadSimInt32(link, kVerticalSpeedOffset);
  ReadSimValue(link, kAirspeedOffset, kSixpackValueBytes, &reads.airspeed);
  return reads;
}

DrawList BuildFrame136(const Reads136& reads, Panel136State& state) {
  DrawList list;
  list.reserve(80);

  const std::int32_t b = reads.bank ? AngleRule(*reads.bank) : 0;
  const std::int32_t p = reads.pitch ? ClampPitch(AngleRule(*reads.pitch)) : 0;
  ApplyHeadingRule(reads.heading ? AngleRule(*reads.heading) : 0, state.PanelHeading);

  list.push_back(OpClear());
  list.push_back(OpPush());
  list.push_back(OpIdentity());

  // Attitude: the plane moves with pitch; masks, bank scale and bars stay centred, so the
  // matrix is turned back, moved back and turned again before them.
  list.push_back(OpTranslate(0, static_cast<float>(1 + p / 50.0), -6));
  list.push_back(OpRotate(360 - b, kDouble));
  list.push_back(OpQuad(1));
  list.push_back(OpRotate(b + 360, kDouble));
  list.push_back(OpTranslate(0, static_cast<float>(-p / 50.0), 0));
  list.push_back(OpRotate(360 - b, kDouble));
  list.push_back(OpEnableBlend());
  list.push_back(OpDisableDepthTest());
  AddMask(list, 5);
  AddImage(list, 0);
  AddMask(list, 2);
  AddImage(list, 0);
  list.push_back(OpRotate(b + 360, kDouble));
  AddMask(list, 3);
  AddImage(list, 4);

  // Heading indicator: the card shows the heading of the previous pass.
  AddLayer(list, 0, -1, -6, state.CardAngle, kSingle, 6);
  state.CardAngle = state.PanelHeading;
  AddLayer(list, 0, -1, -6, 7);
  AddLayer(list, 0, -1, -6, 8);

  // Altimeter.
  AddLayer(list, 2, 1, -6, 9);
  std::int32_t a = reads.altitude ? AltitudeFeet(*reads.altitude) : 0;
  AddLayer(list, 2, 1, -6, 360 - a / 27.75, kSingle, 10);
  if (reads.altitude_again) a = AltitudeFeet(*reads.altitude_again);
  AddLayer(list, 2, 1, -6, 360 - a / 2.775, kSingle, 11);

  // Vertical speed: a failed read rests the needle rather than showing the pitch.
  AddLayer(list, 2, -1, -6, 12);
  const std::int32_t v = reads.vertical_speed ? VerticalSpeedNeedle(*reads.vertical_speed) : 0;
  AddLayer(list, 2, -1, -6, 90 - v, kDouble, 10);

  // Turn coordinator.
  AddLayer(list, -2, -1, -6, 13);
  AddLayer(list, -2, -1, -6, TurnAngle(b), kDouble, 14);

  // Airspeed.
  AddLayer(list, -2, 1, -6, 15);
  const std::int32_t s = AirspeedNeedle(reads.airspeed);
  AddLayer(list, -2, 1, -6, 360 - s, kSingle, 11);

  // The attitude face goes on last, over the whole indicator.
  AddLayer(list, 0, 1, -6, 8);
  list.push_back(OpPop());
  return list;
}
