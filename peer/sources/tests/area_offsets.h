/*
 * Compile-time byte offsets that let a test address a single byte or a whole value of a DataArea.
 * Each one is computed from a sim_values entry, so a test follows the catalogue when an entry
 * moves. Values read whole have one name, the offset of their first byte; BCD values have a name
 * for each byte, built with HighByte and LowByte.
 */
#pragma once
// The sources' tests look at the data area byte by byte: the catalogue's offsets under short
// names, with the high and low byte of each BCD radio.

#include <cstdint>

#include "link/sim_values.h"

namespace offsets {
// The six flight values from here to kVerticalSpeed are four bytes wide, so tests read them with
// GetU32.
inline constexpr std::uint32_t kHeading = sim_values::kHeading.offset;
inline constexpr std::uint32_t kBank = sim_values::kBank.offset;
inline constexpr std::uint32_t kPitch = sim_values::kPitch.offset;
inline constexpr std::uint32_t kAltitude = sim_values::kAltitude.offset;
inline constexpr std::uint32_t kAirspeed = sim_values::kAirspeed.offset;
inline constexpr std::uint32_t kVerticalSpeed = sim_values::kVerticalSpeed.offset;
// The low byte comes first: 119.025 MHz stands as 0x02, 0x19 and reads as the 16-bit word 0x1902.
inline constexpr std::uint32_t kCom1High = HighByte(sim_values::kCom1),
                               kCom1Low = LowByte(sim_values::kCom1);
inline constexpr std::uint32_t kCom1StandbyHigh = HighByte(sim_values::kCom1Standby),
                               kCom1StandbyLow = LowByte(sim_values::kCom1Standby);
inline constexpr std::uint32_t kCom2High = HighByte(sim_values::kCom2),
                               kCom2Low = LowByte(sim_values::kCom2);
inline constexpr std::uint32_t kNav1High = HighByte(sim_values::kNav1),
                               kNav1Low = LowByte(sim_values::kNav1);
inline constexpr std::uint32_t kNav2High = HighByte(sim_values::kNav2),
                               kNav2Low = LowByte(sim_values::kNav2);
inline constexpr std::uint32_t kTransponderHigh = HighByte(sim_values::kTransponder),
                               kTransponderLow = LowByte(sim_values::kTransponder);
// The ADF frequency is spread over two separate words: the extension holds the outer digits, the
// main word the middle ones. 1234.5 kHz gives 0x01 here, 0x05 in kAdfTenths, 0x02 in kAdfHundreds
// and 0x34 in kAdfTensUnits.
inline constexpr std::uint32_t kAdfThousands = HighByte(sim_values::kAdfExtension);
inline constexpr std::uint32_t kAdfTenths = LowByte(sim_values::kAdfExtension);
inline constexpr std::uint32_t kAdfHundreds = HighByte(sim_values::kAdfMain);
inline constexpr std::uint32_t kAdfTensUnits = LowByte(sim_values::kAdfMain);
inline constexpr std::uint32_t kAdfBearing = sim_values::kAdfBearing.offset;
// A second place for the same bearing; WriteAdfBearing has to fill both.
inline constexpr std::uint32_t kAdfNeedle = sim_values::kAdfBearingCopy.offset;
inline constexpr std::uint32_t kAdfCard = sim_values::kAdfCard.offset;
inline constexpr std::uint32_t kNav1Course = sim_values::kNav1Course.offset;
inline constexpr std::uint32_t kNav2Course = sim_values::kNav2Course.offset;
// Deviations are one signed byte each, so a test casts to int8_t or compares with the two's
// complement value.
inline constexpr std::uint32_t kNav1Deviation = sim_values::kNav1Deviation.offset;
inline constexpr std::uint32_t kNav1Glideslope = sim_values::kNav1Glideslope.offset;
inline constexpr std::uint32_t kNav2Deviation = sim_values::kNav2Deviation.offset;
}  // namespace offsets
