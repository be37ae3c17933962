/*
 * Converts flight values in ordinary units to the angle patterns, fixed-point numbers and BCD
 * digits that the data area holds. Angles pass through Wrap360 first, which also turns non-finite
 * input into 0; the signed 32-bit values pass through a clamp before the cast. The frequency and
 * transponder encoders check their whole input before the first byte is written, so a refused
 * value leaves the area as it was. Nothing here keeps state or takes a lock.
 */
#include "peer/sources/encodings.h"

#include <algorithm>
#include <cmath>

using namespace sim_values;

namespace {

constexpr double kTurn = 4294967296.0;  // 2^32

// Rounds and clamps into the signed 32-bit range; NaN becomes 0.
std::int32_t ClampToInt32(double v) {
  if (!(v == v)) return 0;
  v = std::nearbyint(v);
  // Both range checks have to come before the cast, since casting a double that does not fit is
  // undefined.
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

}  // namespace

double Wrap360(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double w = std::fmod(degrees, 360.0);
  if (w < 0) w += 360.0;
  return w >= 360.0 ? 0.0 : w;
}

double Wrap180(double degrees) {
  double w = Wrap360(degrees + 180.0) - 180.0;
  return w;
}

std::uint8_t BcdPair(int value) {
  value = std::clamp(value, 0, 99);
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

std::uint32_t EncodeAngle(double degrees) {
  // Unsigned pattern of the angle within one turn; 2^32 itself wraps to 0.
  double units = std::nearbyint(Wrap360(degrees) / 360.0 * kTurn);
  if (units >= kTurn) units = 0;
  return static_cast<std::uint32_t>(units);
}

bool EncodeRadioMhz(double mhz, const SimValue& radio, DataArea& area) {
  if (!std::isfinite(mhz)) return false;
  // The small bias keeps 118.05, which binary floating point holds as 118.0499..., at .05.
  double hundredths = std::floor(mhz * 100.0 + 1e-6);
  if (hundredths < 10000.0 || hundredths > 19999.0) return false;
  // The leading 1 of the hundreds is dropped, not stored: 118.05 becomes 11805, then 1805, then
  // bytes 0x18 and 0x05.
  int h = static_cast<int>(hundredths) - 10000;
  area.SetU8(HighByte(radio), BcdPair(h / 100));
  area.SetU8(LowByte(radio), BcdPair(h % 100));
  return true;
}

bool EncodeTransponder(int code, DataArea& area) {
  if (code < 0 || code > 7777) return false;
  for (int c = code; c > 0; c /= 10) {
    if (c % 10 > 7) return false;
  }
  area.SetU8(HighByte(kTransponder), BcdPair(code / 100));
  area.SetU8(LowByte(kTransponder), BcdPair(code % 100));
  return true;
}

bool EncodeAdfKhz(double khz, DataArea& area) {
  if (!std::isfinite(khz)) return false;
  double tenths_total = std::floor(khz * 10.0 + 1e-6);
  if (tenths_total < 0.0 || tenths_total > 99999.0) return false;
  // The digits spread over two values: 1234.5 gives 12345 tenths, then 0x01 and 0x05 in the
  // extension, 0x02 and 0x34 in the main one.
  int t = static_cast<int>(tenths_total);
  int whole = t / 10;
  area.SetU8(HighByte(kAdfExtension), BcdPair(whole / 1000));
  area.SetU8(HighByte(kAdfMain), static_cast<std::uint8_t>(whole / 100 % 10));
  area.SetU8(LowByte(kAdfMain), BcdPair(whole % 100));
  area.SetU8(LowByte(kAdfExtension), BcdPair(t % 10));
  return true;
}

std::uint8_t DeviationByte(double full_scale_fraction) {
  if (!std::isfinite(full_scale_fraction)) return 0;
  // A deflection of -0.4 gives -50.8, then -51, stored as 205.
  double v = std::clamp(full_scale_fraction, -1.0, 1.0) * 127.0;
  auto b = static_cast<int>(std::nearbyint(v));
  return static_cast<std::uint8_t>(b & 0xFF);  // two's complement: -1 is 255
}

void WriteHeading(double degrees, DataArea& area) {
  area.SetU32(kHeading.offset, EncodeAngle(degrees));
}

void WriteBank(double degrees_right_wing_down, DataArea& area) {
  // 20 degrees right is stored as the pattern for 340, which reads as -20 when signed.
  area.SetU32(kBank.offset, EncodeAngle(-degrees_right_wing_down));
}

void WritePitch(double degrees_nose_up, DataArea& area) {
  area.SetU32(kPitch.offset, EncodeAngle(-degrees_nose_up));
}

void WriteAltitude(double metres, DataArea& area) {
  area.SetI32(kAltitude.offset, ClampToInt32(metres));
}

void WriteAirspeed(double knots, DataArea& area) {
  area.SetI32(kAirspeed.offset, ClampToInt32(std::max(0.0, knots) * 128.0));
}

void WriteVerticalSpeed(double metres_per_second, DataArea& area) {
  area.SetI32(kVerticalSpeed.offset, ClampToInt32(metres_per_second * 256.0));
}

void WriteDegrees16(const SimValue& value, double degrees, DataArea& area) {
  // 359.7 rounds to 360, and the remainder below turns it into 0.
  int d = static_cast<int>(std::nearbyint(Wrap360(degrees)));
  area.SetU16(value.offset, static_cast<std::uint16_t>(d % 360));
}

void WriteDeviation(const SimValue& value, double full_scale_fraction, DataArea& area) {
  area.SetU8(value.offset, DeviationByte(full_scale_fraction));
}

void WriteAdfBearing(double relative_degrees, DataArea& area) {
  // Near a full turn this can reach 65536, which the mask below brings back to 0; 180 gives 32768.
  double units = std::nearbyint(Wrap360(relative_degrees) / 360.0 * 65536.0);
  auto u = static_cast<std::uint16_t>(static_cast<std::uint32_t>(units) & 0xFFFF);
  area.SetU16(kAdfBearing.offset, u);
  area.SetU16(kAdfBearingCopy.offset, u);
}
