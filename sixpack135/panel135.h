#pragma once
// The six-pack panel 1.35: the pass's reads and the pure step that turns them into a frame.

#include <cstdint>
#include <optional>
#include <string>

#include "glpanel/draw_list.h"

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
};

// What the panel keeps for the life of the program.
struct Panel135State {
  float PanelHeading = 0;
  float CardAngle = 0;
  std::string Label1 = "Label1";  // the picture source's Label1 caption
};

inline constexpr int kTextureCount135 = 14;
extern const char* const kTextureFiles135[kTextureCount135];

// The reads of one pass, in the panel's order, each exchanged on its own.
Reads135 ReadPass135(SimLink& link);
// One frame: the layers in drawing order, updating the heading, the card and Label1.
DrawList BuildFrame135(const Reads135& reads, Panel135State& state);
// Timer1's work: read the heading alone and apply the heading rule.
void HeadingStep(SimLink& link, float& panel_heading);
