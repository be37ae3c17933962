#pragma once
// The VOR & ADF panel: two VOR heads and an ADF, read from the simulator each pass.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/instrument.h"

class SimLink;

// The raw values of one pass; an empty value is a read that failed. The courses and bytes are
// used whether or not their exchange succeeded (0 when it failed).
struct ReadsVor {
  std::optional<std::uint16_t> bearing;
  std::optional<std::uint16_t> spare;
  std::optional<std::uint16_t> heading;
  std::uint16_t C1 = 0;
  std::uint16_t C2 = 0;
  std::uint8_t D2 = 0;
  std::uint8_t D1 = 0;
  std::uint8_t G = 0;
  // The link was down or a read of this pass failed: the frame shows the no-data flags.
  bool no_data = false;
};

// What the panel keeps for the life of the program.
struct PanelVorState {
  std::optional<double> KnobAdjustX;  // no value until a button moves it
  float KnobAdjustY = 0;
  // The picture source's captions.
  std::string Label1 = "Label1";
  std::string Label2 = "Label2";
  std::string Label3 = "Label3";
  std::string Label4 = "Label4";
};

// The texture slots; the card, its overlay and the bar serve several instruments.
namespace slotvor {
enum Slot : int {
  kCompassCard,  // all three instruments
  kCardOverlay,  // all three instruments
  kAdfNeedle,
  kHeadingKnob,  // the ADF's small heading knob
  kAdfMask,
  kDeviationBar,  // the course bars and the glideslope bar
  kObsKnob,       // both course knobs
  kCount
};
}  // namespace slotvor

inline constexpr std::array<TextureFile, slotvor::kCount> kTexturesVor = {{
    {slotvor::kCompassCard, "Direc2.BMP"},
    {slotvor::kCardOverlay, "Direc3.BMP"},
    {slotvor::kAdfNeedle, "Direc5.BMP"},
    {slotvor::kHeadingKnob, "Directional3.BMP"},
    {slotvor::kAdfMask, "diregyromask.BMP"},
    {slotvor::kDeviationBar, "vor2barra.BMP"},
    {slotvor::kObsKnob, "OBS.BMP"},
}};
static_assert(InSlotOrder(kTexturesVor));

// Bearing raw (0 ... 65535) to whole degrees, half to even.
std::int32_t BearingAngle(std::uint16_t raw);
// A deviation or glideslope byte as a signed deflection: 0 ... 128 as they are, 129 ... 255
// as b - 256.
float ByteDeflection(std::uint8_t b);
// Numbers as labels show them: up to `digits` significant digits.
std::string DisplayNumber(double value, int digits);

ReadsVor ReadPassVor(SimLink& link);
DrawList BuildFrameVor(const ReadsVor& reads, PanelVorState& state);

class ControlSet;
// The panel's three knobs as controls: the course knobs C1 ("course1", the upper VOR) and C2
// ("course2"), and the ADF's heading knob ("heading"), each placed on its knob in view units
// (glpanel/panel.h).
void AddVorControls(ControlSet& controls);
// Their keys by default.
extern const std::vector<std::pair<std::string, std::string>> kVorDefaultKeys;

// The hidden buttons around the upper course knob.
void Command1Click(PanelVorState& state);  // up
void Command2Click(PanelVorState& state);  // left
void Command3Click(PanelVorState& state);  // right
void Command4Click(PanelVorState& state);  // down
