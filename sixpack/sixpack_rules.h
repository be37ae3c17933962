#pragma once
// The conversions both six-pack panels share: simulator raw values to the angles and numbers
// the instruments show, by the dial laws.

#include <cstdint>
#include <optional>

#include "glpanel/dial_laws.h"
#include "link/sim_value.h"
#include "link/sim_values.h"

// The six-pack reads each of its values as a 4-byte signed integer.
inline constexpr std::uint32_t kSixpackValueBytes = 4;
static_assert(sim_values::kHeading.width == kSixpackValueBytes &&
              sim_values::kBank.width == kSixpackValueBytes &&
              sim_values::kPitch.width == kSixpackValueBytes &&
              sim_values::kAltitude.width == kSixpackValueBytes &&
              sim_values::kAirspeed.width == kSixpackValueBytes &&
              sim_values::kVerticalSpeed.width == kSixpackValueBytes);

// The six-pack's instrument cases, for the layers clipped to them.
enum SixpackCase : int {
  kAirspeedCase = 1,
  kAttitudeCase,
  kAltimeterCase,
  kTurnCase,
  kHeadingCase,
  kVsiCase,
};

// Heading, bank or pitch to whole degrees: raw / 10000 * 360 / 429673.6768, half to even.
std::int32_t AngleRule(std::int32_t raw);
// A heading of this pass in whole degrees into the panel's heading (0 ... 359); a failed read
// (empty) keeps the heading shown.
void ApplyHeadingRule(std::optional<std::int32_t> heading, float& panel_heading);
// Altitude in whole metres to whole feet, held to the altimeter's -1,000 ... 50,000 ft.
std::int32_t AltitudeFeet(std::int32_t raw);
// Indicated airspeed (knots * 128) to the needle's S = round(raw / 128 * 1.5); 0 when the raw
// value is not positive, and held at the dial's top mark (220 kt, 330 degrees).
std::int32_t AirspeedNeedle(std::int32_t raw);
// Pitch degrees held to -26 ... 26.
std::int32_t ClampPitch(std::int32_t degrees);
// Vertical speed raw to V = round(raw / 17), held to the stops at +-2,000 ft/min (+-153).
std::int32_t VerticalSpeedNeedle(std::int32_t raw);
// The turn coordinator's plane: the bank in single precision, held to -30 ... 30.
float TurnAngle(std::int32_t bank);

// A 4-byte signed value of the catalogue, or nothing when its read failed.
inline std::optional<std::int32_t> ReadSimInt32(SimLink& link, const SimValue& value) {
  return ReadSim<std::int32_t>(link, value.offset);
}
