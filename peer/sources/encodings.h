#pragma once
// The data-area offsets the cockpit programs read and the encodings that make their conversions
// read true. Every value source writes through these, so the demo flight, a live feed and a
// hand-made area agree on what a number means.

#include <cstdint>

#include "peer/data_area.h"

namespace offsets {
// 4-byte values.
inline constexpr std::uint32_t kHeading = 0x0580;        // degrees x 2^32 / 360
inline constexpr std::uint32_t kBank = 0x057C;           // same unit, positive to the left
inline constexpr std::uint32_t kPitch = 0x0578;          // same unit, positive nose down
inline constexpr std::uint32_t kAltitude = 0x0574;       // whole metres
inline constexpr std::uint32_t kAirspeed = 0x02BC;       // knots x 128
inline constexpr std::uint32_t kVerticalSpeed = 0x02C8;  // m/s x 256
// BCD radio bytes, high byte first in each pair.
inline constexpr std::uint32_t kCom1High = 0x034F, kCom1Low = 0x034E;
inline constexpr std::uint32_t kCom1StandbyHigh = 0x311F, kCom1StandbyLow = 0x311E;
inline constexpr std::uint32_t kCom2High = 0x3119, kCom2Low = 0x3118;
inline constexpr std::uint32_t kNav1High = 0x0351, kNav1Low = 0x0350;
inline constexpr std::uint32_t kNav2High = 0x0353, kNav2Low = 0x0352;
inline constexpr std::uint32_t kTransponderHigh = 0x0355, kTransponderLow = 0x0354;
inline constexpr std::uint32_t kAdfThousands = 0x0357;  // thousands digit (as a BCD pair)
inline constexpr std::uint32_t kAdfTenths = 0x0356;     // tenths digit (as a BCD pair)
inline constexpr std::uint32_t kAdfHundreds = 0x034D;   // hundreds digit in the low nibble
inline constexpr std::uint32_t kAdfTensUnits = 0x034C;  // tens and units (a BCD pair)
// 2-byte navigation values.
inline constexpr std::uint32_t kAdfBearing = 0x0C6A;  // relative bearing, 0-65535 for 0-360
inline constexpr std::uint32_t kAdfCard = 0x0C6C;     // ADF card angle in degrees
inline constexpr std::uint32_t kNav1Course = 0x0C4E;  // degrees
inline constexpr std::uint32_t kNav2Course = 0x0C5E;  // degrees
inline constexpr std::uint32_t kAdfNeedle = 0x0C3E;   // copy of the relative bearing
// Signed deviation bytes, -127 (left / up) ... 127 (right / down).
inline constexpr std::uint32_t kNav1Deviation = 0x0C48;
inline constexpr std::uint32_t kNav1Glideslope = 0x0C49;
inline constexpr std::uint32_t kNav2Deviation = 0x0C59;
}  // namespace offsets

// Two decimal digits 0-99 as one BCD byte (high nibble the tens).
std::uint8_t BcdPair(int value);

// A signed angle in degrees as the 32-bit pattern degrees x 2^32 / 360, wrapped to one turn
// (headings of 180 and more come out as negative signed values, as the panels expect).
std::uint32_t EncodeAngle(double degrees);

// Frequency readouts. Each returns false, writing nothing, when the value has no BCD form.
// COM and NAV: 100.00 to 199.99 MHz, hundredths truncated as a radio with 25 kHz steps shows them.
bool EncodeRadioMhz(double mhz, std::uint32_t high_offset, std::uint32_t low_offset,
                    DataArea& area);
// Transponder: four octal digits 0000 to 7777 written as a decimal number (1200).
bool EncodeTransponder(int code, DataArea& area);
// ADF: 0.0 to 9999.9 kHz.
bool EncodeAdfKhz(double khz, DataArea& area);

// Signed deviation byte from a deflection in units of full scale (-1 ... 1, clamped).
std::uint8_t DeviationByte(double full_scale_fraction);

// Flight values in the units the panels read. Out-of-range inputs are clamped to what the
// offset can hold; none of these writes outside its own offset.
void WriteHeading(double degrees, DataArea& area);
void WriteBank(double degrees_right_wing_down, DataArea& area);  // stored positive left
void WritePitch(double degrees_nose_up, DataArea& area);         // stored positive nose down
void WriteAltitude(double metres, DataArea& area);
void WriteAirspeed(double knots, DataArea& area);
void WriteVerticalSpeed(double metres_per_second, DataArea& area);
// A 2-byte angle in whole degrees 0-359.
void WriteDegrees16(std::uint32_t offset, double degrees, DataArea& area);
// ADF relative bearing (and its copy at kAdfNeedle), 0-65535 for 0-360 degrees.
void WriteAdfBearing(double relative_degrees, DataArea& area);

// Wraps an angle to [0, 360).
double Wrap360(double degrees);
// Wraps an angle to [-180, 180).
double Wrap180(double degrees);
