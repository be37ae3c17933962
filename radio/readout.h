#pragma once
// The frequency readout: the radios' BCD bytes read from the simulator and turned into the six
// label texts.

#include <cstdint>
#include <string>

class SimLink;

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

// What a label shows when its reads did not succeed: no number that could pass for a setting.
inline constexpr const char* kNoFrequencyText = "---.--";
inline constexpr const char* kNoTransponderText = "----";
inline constexpr const char* kNoAdfText = "----.-";

// The six texts of one tick, one for each label of frmMain.
struct RadioTexts {
  std::string com1;         // Label4
  std::string com2;         // comu2(0)
  std::string nav1;         // Label5
  std::string nav2;         // nav2(1)
  std::string transponder;  // nav2(0)
  std::string adf;          // nav2(3)
  bool operator==(const RadioTexts&) const = default;
};

// The readout of one tick of Timer1: 16 one-byte reads of the catalogue's radios, each
// exchanged at once, turned into the six texts; a text whose own reads failed in this tick is
// its no-data text.
RadioTexts ReadRadioTexts(SimLink& link);
// Every label's no-data text (while the link is down).
RadioTexts NoDataTexts();
