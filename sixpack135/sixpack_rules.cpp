/*
 * Turns raw link values into whole degrees, feet and needle positions. The conversions share one
 * saturating rounding step; the pitch, bank and vertical-speed limits then apply to rounded
 * values. Each read call makes at most one exchange.
 */
#include "sixpack135/sixpack_rules.h"

#include <cmath>
#include <limits>

#include "link/sim_link.h"

namespace {

// Rounds half to even and saturates, so a wild raw value cannot overflow the 32-bit result.
std::int32_t RoundToInt32(double value) {
  const double rounded = std::nearbyint(value);
  // The comparison is negated so that NaN, which compares false with everything, also enters this
  // branch and becomes 0.
  if (!(rounded > std::numeric_limits<std::int32_t>::min())) {
    return std::isnan(rounded) ? 0 : std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace

// The full signed raw range maps to -180 through 180: 1073741824 gives about 89.96, which rounds
// to 90.
std::int32_t AngleRule(std::int32_t raw) {
  // The divisor is the panels' own, a little over 2^32 / 10000.
  const double degrees = static_cast<double>(raw) / 10000.0 * 360.0 / 429673.6768;
  return RoundToInt32(degrees);
}

void ApplyHeadingRule(std::int32_t heading, float& panel_heading) {
  if (heading > 0) {
    panel_heading = static_cast<float>(heading);
  } else if (heading < 0) {
    // Headings past south arrive negative: -90 becomes 270.
    panel_heading = static_cast<float>(360 - std::abs(heading));
  }
}

std::int32_t AltitudeFeet(std::int32_t raw) { return RoundToInt32(raw * 3.28); }

std::int32_t AirspeedNeedle(std::int32_t raw) {
  // A negative reading is no speed the aircraft has: the needle rests.
  if (raw <= 0) return 0;
  // For example, 12800 gives 100 and then 150.
  return RoundToInt32(raw / 128.0 * 1.5);
}

std::int32_t ClampPitch(std::int32_t degrees) {
  if (degrees > kPitchLimit) return kPitchLimit;
  if (degrees < -kPitchLimit) return -kPitchLimit;
  return degrees;
}

std::int32_t VerticalSpeedNeedle(std::int32_t raw) {
  const std::int32_t v = RoundToInt32(raw / 17.0);
  if (v > kVerticalSpeedTop) return kVerticalSpeedTop;
  if (v < kVerticalSpeedBottom) return kVerticalSpeedBottom;
  return v;
}

float TurnAngle(std::int32_t bank) {
  const float t = static_cast<float>(bank);
  if (t > kTurnLimit) return kTurnLimit;
  if (t < -kTurnLimit) return -kTurnLimit;
  return t;
}

bool ReadSimValue(SimLink& link, std::uint32_t offset, std::uint32_t count, void* destination) {
  LinkResult result = kLinkOkay;
  // If the read cannot be queued, no exchange is attempted; success needs both steps.
  if (!link.LinkRead(offset, count, destination, result)) return false;
  return link.LinkProcess(result);
}

std::optional<std::int32_t> ReadSimInt32(SimLink& link, std::uint32_t offset) {
  std::int32_t value = 0;
  if (!ReadSimValue(link, offset, kSixpackValueBytes, &value)) return std::nullopt;
  return value;
}
