#pragma once
// The six-pack panel 1.35: the pass's reads and the pure step that turns them into a frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "glpanel/draw_list.h"
#include "glpanel/instrument.h"

class SimLink;

// The raw values of one pass; an empty value is a read that failed.
struct Reads135 {
  std::optional<std::int32_t> heading;
  std::optional<std::int32_t> altitude;        // first altitude read
  std::optional<std::int32_t> altitude_again;  // second altitude read
  std::int32_t airspeed = 0;                   // used whether or not its exchange succeeded
  std::optional<std::int32_t> bank;
  std::optional<std::int32_t> pitch;
  std::optional<std::int32_t> vertical_speed;
  // The link was down or a read of this pass failed: the frame shows the no-data flags.
  bool no_data = false;
};

// What the panel keeps for the life of the program.
struct Panel135State {
  float PanelHeading = 0;
  float CardAngle = 0;
  std::string Label1 = "Label1";  // the picture source's Label1 caption
};

// The texture slots; two needle bitmaps serve two instruments each.
namespace slot135 {
enum Slot : int {
  kHeadingCard,
  kHeadingMask,
  kAirspeedDial,
  kLongNeedle,  // the altimeter's 100 ft needle and the airspeed needle
  kAltimeterDial,
  kShortNeedle,  // the altimeter's 1000 ft needle and the vertical-speed needle
  kHeadingTop,
  kAttitudeFace,
  kHorizonPlane,
  kAttitudeBars,
  kBankScale,
  kVsiDial,
  kTurnDial,
  kTurnPlane,
  kTenThousandsPointer,  // the altimeter's thin 10,000 ft pointer
  kCount
};
}  // namespace slot135

inline constexpr std::array<TextureFile, slot135::kCount> kTextures135 = {{
    {slot135::kHeadingCard, "Directional_Gyro_Card.BMP"},
    {slot135::kHeadingMask, "Directional_Gyro_Mask.BMP"},
    {slot135::kAirspeedDial, "airspeed24.BMP"},
    {slot135::kLongNeedle, "barramiles.BMP"},
    {slot135::kAltimeterDial, "altimetro.BMP"},
    {slot135::kShortNeedle, "barracien.BMP"},
    {slot135::kHeadingTop, "Directional_Gyro_Background.BMP"},
    {slot135::kAttitudeFace, "actitudfondo.BMP"},
    {slot135::kHorizonPlane, "actitudplano.BMP"},
    {slot135::kAttitudeBars, "actitudbars.BMP"},
    {slot135::kBankScale, "actitudbank.BMP"},
    {slot135::kVsiDial, "VerticalSpeed.BMP"},
    {slot135::kTurnDial, "fondoangulo.BMP"},
    {slot135::kTurnPlane, "angulo.BMP"},
    {slot135::kTenThousandsPointer, "barradiezmil.BMP"},
}};
static_assert(InSlotOrder(kTextures135));

// The reads of one pass, in the panel's order, each exchanged on its own.
Reads135 ReadPass135(SimLink& link);
// One frame: the layers in drawing order, updating the heading, the card and Label1.
DrawList BuildFrame135(const Reads135& reads, Panel135State& state);
// Timer1's work: read the heading alone and apply the heading rule.
void HeadingStep(SimLink& link, float& panel_heading);
