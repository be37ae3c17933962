#include "vor/vor_panel.h"

#include <cmath>
#include <cstdio>

#include "link/sim_link.h"

const char* const kTextureFilesVor[kTextureCountVor] = {
    "Direc2.BMP",       "Direc3.BMP",    "Direc5.BMP", "Directional3.BMP",
    "diregyromask.BMP", "vor2barra.BMP", "OBS.BMP",
};

namespace {

constexpr double kKnobStep = 0.01;

bool ReadValue(SimLink& link, std::uint32_t offset, std::uint32_t count, void* destination) {
  LinkResult result = kLinkOkay;
  if (!link.LinkRead(offset, count, destination, result)) return false;
  return link.LinkProcess(result);
}

std::optional<std::uint16_t> ReadU16(SimLink& link, std::uint32_t offset) {
  std::uint16_t value = 0;
  if (!ReadValue(link, offset, 2, &value)) return std::nullopt;
  return value;
}

void AddLayer(DrawList& list, float x, float y, float z, std::optional<double> angle, bool single,
              int slot, QuadKind quad = QuadKind::Gauge) {
  list.push_back(OpIdentity());
  list.push_back(OpTranslate(x, y, z));
  if (angle) list.push_back(OpRotate(*angle, single));
  list.push_back(OpQuad(slot, quad));
}

constexpr bool kSingle = true;
constexpr bool kDouble = false;
constexpr std::optional<double> kNoTurn;

}  // namespace

std::int32_t BearingAngle(std::uint16_t raw) {
  return static_cast<std::int32_t>(std::nearbyint((std::int32_t{raw} * 360) / 65536.0));
}

float ByteDeflection(std::uint8_t b) {
  return b <= 128 ? static_cast<float>(b) : static_cast<float>(b - 256);
}

std::string DisplayNumber(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

ReadsVor ReadPassVor(SimLink& link) {
  ReadsVor reads;
  reads.bearing = ReadU16(link, kAdfBearingOffset);
  reads.spare = ReadU16(link, kAdfSpareOffset);
  reads.heading = ReadU16(link, kAdfHeadingOffset);
  ReadValue(link, kUpperCourseOffset, 2, &reads.C1);
  ReadValue(link, kLowerCourseOffset, 2, &reads.C2);
  ReadValue(link, kLowerDeviationOffset, 1, &reads.D2);
  ReadValue(link, kUpperDeviationOffset, 1, &reads.D1);
  // The glideslope comes as two bytes; only the first is the glideslope.
  std::uint8_t glideslope[2] = {0, 0};
  ReadValue(link, kGlideslopeOffset, 2, glideslope);
  reads.G = glideslope[0];
  return reads;
}

DrawList BuildFrameVor(const ReadsVor& reads, PanelVorState& state) {
  const std::int32_t a = reads.bearing ? BearingAngle(*reads.bearing) : 0;
  const float h = reads.heading ? static_cast<float>(*reads.heading) : 0.0f;
  const std::int32_t c1 = reads.C1;
  const std::int32_t c2 = reads.C2;

  DrawList list;
  list.reserve(60);
  list.push_back(OpClear());

  // ADF: card turned by the heading, its knob the other way, the needle by the bearing.
  AddLayer(list, 1, 0.7f, -5, h, kSingle, 0);
  AddLayer(list, 1, 0.7f, -5, kNoTurn, kDouble, 1);
  state.Label3 = state.KnobAdjustX ? DisplayNumber(*state.KnobAdjustX, 15) : std::string();
  state.Label4 = DisplayNumber(state.KnobAdjustY, 7);
  AddLayer(list, 0.43f, 0.17f, -4, -static_cast<double>(h), kDouble, 3, QuadKind::Knob);
  AddLayer(list, 1, 0.7f, -5, 180 - a, kDouble, 2);
  AddLayer(list, 1, 0.7f, -5, kNoTurn, kDouble, 4);

  // Upper VOR, with the glideslope bar and the adjustable course knob.
  AddLayer(list, -1, 0.7f, -5, c1, kDouble, 0);
  AddLayer(list, -1, 0.7f, -5, kNoTurn, kDouble, 1);
  AddLayer(list, -1, 1.2f, -5, ByteDeflection(reads.D1) / 4.23, kDouble, 5);
  state.Label1 = std::to_string(reads.G);
  AddLayer(list, -1.5f, 0.7f, -5, 90 - ByteDeflection(reads.G) / 4.0, kDouble, 5);
  const float knob_x = static_cast<float>(-1.52 + state.KnobAdjustX.value_or(0.0));
  const float knob_y = static_cast<float>(static_cast<double>(state.KnobAdjustY) + 0.18);
  AddLayer(list, knob_x, knob_y, -4, -c1, kDouble, 6, QuadKind::Knob);

  // Lower VOR.
  AddLayer(list, -1, -0.7f, -5, c2, kDouble, 0);
  AddLayer(list, -1, -0.7f, -5, kNoTurn, kDouble, 1);
  AddLayer(list, -1, -0.2f, -5, ByteDeflection(reads.D2) / 4.23, kDouble, 5);
  AddLayer(list, -1.52f, -1.189997f, -4, -c2, kDouble, 6, QuadKind::Knob);
  return list;
}

void Command1Click(PanelVorState& state) {
  state.KnobAdjustY = static_cast<float>(static_cast<double>(state.KnobAdjustY) + kKnobStep);
}
void Command4Click(PanelVorState& state) {
  state.KnobAdjustY = static_cast<float>(static_cast<double>(state.KnobAdjustY) - kKnobStep);
}
void Command3Click(PanelVorState& state) {
  state.KnobAdjustX = state.KnobAdjustX.value_or(0.0) + kKnobStep;
}
void Command2Click(PanelVorState& state) {
  state.KnobAdjustX = state.KnobAdjustX.value_or(0.0) - kKnobStep;
}
