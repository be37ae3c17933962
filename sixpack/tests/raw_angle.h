#pragma once
// The simulator's encoding of an angle, for the panels' tests: degrees * 2^32 / 360 as a signed
// 32-bit value (180 degrees and more come out negative).

#include <cstdint>

inline std::int32_t RawAngle(double degrees) {
  const auto bits = static_cast<std::uint32_t>(
      static_cast<std::int64_t>(degrees / 360.0 * 4294967296.0 + (degrees < 0 ? -0.5 : 0.5)));
  return static_cast<std::int32_t>(bits);
}
