#pragma once
// The six-pack panel 1.36: the same instruments as 1.35, with the attitude indicator built from
// masked layers.

#include <cstdint>
#include <optional>

#include "glpanel/draw_list.h"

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
};

struct Panel136State {
  float PanelHeading = 0;
  float CardAngle = 0;
};

inline constexpr int kTextureCount136 = 16;
extern const char* const kTextureFiles136[kTextureCount136];

Reads136 ReadPass136(SimLink& link);
DrawList BuildFrame136(const Reads136& reads, Panel136State& state);
