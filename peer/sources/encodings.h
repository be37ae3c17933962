#pragma once
// The encodings that make the cockpit programs' conversions read true, written at the offsets
// of the catalogue (`link/sim_values.h`). Every value source writes through these, so the demo
// flight, a live feed and a hand-made area agree on what a number means.

#include <cstdint>

#include "link/sim_values.h"
#include "peer/data_area.h"

// Two decimal digits 0-99 as one BCD byte (high nibble the tens).
std::uint8_t BcdPair(int value);

// A signed angle in degrees as the 32-bit pattern degrees x 2^32 / 360, wrapped to one turn
// (headings of 180 and more come out as negative signed values, as the panels expect).
std::uint32_t EncodeAngle(double degrees);

// Frequency readouts. Each returns false, writing nothing, when the value has no BCD form.
// COM and NAV: 100.00 to 199.99 MHz, hundredths truncated as a radio with 25 kHz steps shows them.
// `radio` is one of the catalogue's kBcdFrequency values.
bool EncodeRadioMhz(double mhz, const SimValue& radio, DataArea& area);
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
// A 2-byte angle in whole degrees 0-359 (a kDegrees16 value of the catalogue).
void WriteDegrees16(const SimValue& value, double degrees, DataArea& area);
// A needle's deflection in units of full scale into its deviation byte (a kDeviation8 value).
void WriteDeviation(const SimValue& value, double full_scale_fraction, DataArea& area);
// ADF relative bearing (and its copy), 0-65535 for 0-360 degrees.
void WriteAdfBearing(double relative_degrees, DataArea& area);

// Wraps an angle to [0, 360).
double Wrap360(double degrees);
// Wraps an angle to [-180, 180).
double Wrap180(double degrees);
