/*
 * Turns raw simulator integers into the whole degrees and feet the dials show. Each scaling is
 * done in floating point, rounded once by RoundToInt32 and only then held to the dial's limits, so
 * an extreme reading ends at a stop instead of overflowing.
 */
#include "sixpack/sixpack_rules.h"

#include <cmath>
#include <limits>

namespace {

// Rounds half to even and saturates, so a wild raw value cannot overflow the 32-bit result.
std::int32_t RoundToInt32(double value) {
  const double rounded = std::nearbyint(value);
  // Written as a negated comparison so that NaN, for which every comparison is false, also enters
  // this branch and becomes 0.
  if (!(rounded > std::numeric_limits<std::int32_t>::min())) {
    return std::isnan(rounded) ? 0 : std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t AngleRule(std::int32_t raw) {
  // The cast comes first, so the divisions keep their fractions. The largest raw value,
  // 2147483647, gives about 179.93 and rounds to 180.
  const double degrees =
      static_cast<double>(raw) / dial::kAngleRawStep * dial::kFullTurn / dial::kAngleStepsPerTurn;
  return RoundToInt32(degrees);
}

void ApplyHeadingRule(std::optional<std::int32_t> heading, float& panel_heading) {
  // Only a failed read keeps the heading: a heading of 0 is north.
  if (!heading) return;
  if (*heading >= 0) {
    panel_heading = static_cast<float>(*heading);
  } else {
    // Headings past 180 arrive negative: -90 becomes 270.
    panel_heading = static_cast<float>(360 - std::abs(*heading));
  }
}

std::int32_t AltitudeFeet(std::int32_t raw) {
  // Saturation keeps the sign, so a huge reading still meets the limit on its own side.
  const std::int32_t feet = RoundToInt32(raw * dial::kFeetPerMetre);
  if (feet > dial::kAltimeterHighestFeet) return dial::kAltimeterHighestFeet;
  if (feet < dial::kAltimeterLowestFeet) return dial::kAltimeterLowestFeet;
  return feet;
}

std::int32_t AirspeedNeedle(std::int32_t raw) {
  // A negative reading is no speed the aircraft has: the needle rests.
  if (raw <= 0) return 0;
  // For example, 12800 is 100 knots and gives 150 degrees.
  const std::int32_t s = RoundToInt32(raw / dial::kAirspeedRawPerKnot * dial::kAirspeedDegreesPerKnot);
  return s > dial::kAirspeedStopDegrees ? dial::kAirspeedStopDegrees : s;
}

std::int32_t ClampPitch(std::int32_t degrees) {
  if (degrees > dial::kPitchLimitDegrees) return dial::kPitchLimitDegrees;
  if (degrees < -dial::kPitchLimitDegrees) return -dial::kPitchLimitDegrees;
  return degrees;
}

std::int32_t VerticalSpeedNeedle(std::int32_t raw) {
  const std::int32_t v = RoundToInt32(raw / dial::kVsiRawPerDegree);
  if (v > dial::kVsiTopDegrees) return dial::kVsiTopDegrees;
  if (v < dial::kVsiBottomDegrees) return dial::kVsiBottomDegrees;
  return v;
}

float TurnAngle(std::int32_t bank) {
  const float t = static_cast<float>(bank);
  if (t > dial::kTurnLimitDegrees) return dial::kTurnLimitDegrees;
  if (t < -dial::kTurnLimitDegrees) return -dial::kTurnLimitDegrees;
  return t;
}
