#pragma once
// The six-pack panel 1.36: the same instruments as 1.35, with the attitude indicator built from
// masked layers.

#include <array>
#include <cstdint>
#include <optional>

#include "glpanel/draw_list.h"
#include "glpanel/instrument.h"

class SimLink;

// The raw values of one pass, in the order they are read; an empty value is a failed read.
struct Reads136 {
  std::optional<std::int32_t> heading;
  std::optional<std::int32_t> bank;
  std::optional<std::int32_t> pitch;
  std::optional<std::int32_t> altitude;
  std::optional<std::int32_t> altitude_again;
  std::optional<std::int32_t> vertical_speed;
  std::int32_t airspeed = 0;  // used whether or not its exchange succeeded
  // The link was down or a read of this pass failed: the frame shows the no-data flags.
  bool no_data = false;
};

struct Panel136State {
  float PanelHeading = 0;
  float CardAngle = 0;
};

// The texture slots: the bank scale serves two mask-and-image pairs, the attitude face also
// tops the heading indicator, and two needle bitmaps serve two instruments each.
namespace slot136 {
enum Slot : int {
  kBankScale,
  kHorizonPlane,
  kBankMask,
  kBarsMask,
  kAttitudeBars,
  kPlaneMask,
  kHeadingCard,
  kHeadingMask,
  kAttitudeFace,
  kAltimeterDial,
  kShortNeedle,  // the altimeter's 1000 ft needle and the vertical-speed needle
  kLongNeedle,   // the altimeter's 100 ft needle and the airspeed needle
  kVsiDial,
  kTurnDial,
  kTurnPlane,
  kAirspeedDial,
  kTenThousandsPointer,  // the altimeter's thin 10,000 ft pointer
  kCount
};
}  // namespace slot136

inline constexpr std::array<TextureFile, slot136::kCount> kTextures136 = {{
    {slot136::kBankScale, "actitudbank.BMP"},
    {slot136::kHorizonPlane, "actitudplano.BMP"},
    {slot136::kBankMask, "actitudbankmask.BMP"},
    {slot136::kBarsMask, "actitudbarsmask.BMP"},
    {slot136::kAttitudeBars, "actitudbars.BMP"},
    {slot136::kPlaneMask, "actitudplanomask.BMP"},
    {slot136::kHeadingCard, "Directional_Gyro_Card.BMP"},
    {slot136::kHeadingMask, "Directional_Gyro_Mask.BMP"},
    {slot136::kAttitudeFace, "actitudfondo.BMP"},
    {slot136::kAltimeterDial, "altimetro.BMP"},
    {slot136::kShortNeedle, "barracien.BMP"},
    {slot136::kLongNeedle, "barramiles.BMP"},
    {slot136::kVsiDial, "VerticalSpeed.BMP"},
    {slot136::kTurnDial, "fondoangulo.BMP"},
    {slot136::kTurnPlane, "angulo.BMP"},
    {slot136::kAirspeedDial, "airspeed24.BMP"},
    {slot136::kTenThousandsPointer, "barradiezmil.BMP"},
}};
static_assert(InSlotOrder(kTextures136));

Reads136 ReadPass136(SimLink& link);
DrawList BuildFrame136(const Reads136& reads, Panel136State& state);
