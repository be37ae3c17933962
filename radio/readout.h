#pragma once
// The frequency readout: BCD bytes from the simulator turned into the six label texts.

#include <cstdint>
#include <string>

class SimLink;
class frmMain;

// The decimal value 0-99 of a BCD byte, high nibble first; a nibble above 9 counts as 0.
int DigitPair(std::uint8_t b);
// The low nibble of a byte as one decimal digit; above 9 counts as 0.
int LowDigit(std::uint8_t b);
// The text with every blank (code 32) removed.
std::string StripBlanks(const std::string& text);

// "118.05": 100 + high pair, a point, the low pair in two digits.
std::string FrequencyText(int high_pair, int low_pair);
// "1200": both pairs in two digits.
std::string TransponderText(int high_pair, int low_pair);
// "0205.5": the high pair, the ADF digit, the ADF pair in two digits, a point, the low pair.
std::string AdfText(int high_pair, int adf_digit, int adf_pair, int low_pair);

// Simulator offsets of the radios, each one BCD byte.
namespace radio_offsets {
inline constexpr std::uint32_t kNav1High = 0x0351, kNav1Low = 0x0350;
inline constexpr std::uint32_t kCom1AltHigh = 0x311F, kCom1AltLow = 0x311E;
inline constexpr std::uint32_t kCom1High = 0x034F, kCom1Low = 0x034E;
inline constexpr std::uint32_t kNav2High = 0x0353, kNav2Low = 0x0352;
inline constexpr std::uint32_t kCom2High = 0x3119, kCom2Low = 0x3118;
inline constexpr std::uint32_t kXpndrHigh = 0x0355, kXpndrLow = 0x0354;
inline constexpr std::uint32_t kAdfHigh = 0x0357, kAdfLow = 0x0356;
inline constexpr std::uint32_t kAdfDigit = 0x034D, kAdfPair = 0x034C;
}  // namespace radio_offsets

// What a label shows when its reads did not succeed: no number that could pass for a setting.
inline constexpr const char* kNoFrequencyText = "---.--";
inline constexpr const char* kNoTransponderText = "----";
inline constexpr const char* kNoAdfText = "----.-";

// One tick of Timer1: 16 one-byte reads, each exchanged at once, and the six captions set; a
// label whose own reads failed in this tick shows its no-data text.
void Timer1Tick(SimLink& link, frmMain& form);
// Every label's no-data text (while the link is down).
void ShowNoData(frmMain& form);
