#include "radio/readout.h"

#include <cstdio>

#include "link/sim_link.h"
#include "link/sim_values.h"

int LowDigit(std::uint8_t b) {
  const int u = b & 15;
  return u > 9 ? 0 : u;
}

int DigitPair(std::uint8_t b) {
  const int t = b >> 4;
  return 10 * (t > 9 ? 0 : t) + LowDigit(b);
}

std::string StripBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

namespace {

// A number as the readout assembles it: a blank in front, then its decimal digits.
std::string Number(int n) {
  char text[16];
  std::snprintf(text, sizeof text, " %d", n);
  return text;
}
// The same with at least two digits, so that 5 stays in its place as 05.
std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, " %02d", n);
  return text;
}

}  // namespace

std::string FrequencyText(int high_pair, int low_pair) {
  return StripBlanks(Number(100 + high_pair) + "." + TwoDigits(low_pair));
}

std::string TransponderText(int high_pair, int low_pair) {
  return StripBlanks(TwoDigits(high_pair) + TwoDigits(low_pair));
}

std::string AdfText(int high_pair, int adf_digit, int adf_pair, int low_pair) {
  return StripBlanks(Number(high_pair) + Number(adf_digit) + TwoDigits(adf_pair) + "." +
                     Number(low_pair));
}

namespace {

// One read: queue one byte, exchange it at once; the byte only when both succeeded.
bool ReadByte(SimLink& link, std::uint32_t offset, std::uint8_t& byte) {
  std::uint8_t buffer = 0;
  LinkResult result = 0;
  if (!link.LinkRead(offset, 1, &buffer, result)) return false;
  if (!link.LinkProcess(result)) return false;
  byte = buffer;
  return true;
}

}  // namespace

RadioTexts ReadRadioTexts(SimLink& link) {
  using namespace sim_values;
  static_assert(kNav1.width == 2 && kCom1Standby.width == 2 && kCom1.width == 2 &&
                kNav2.width == 2 && kCom2.width == 2 && kTransponder.width == 2 &&
                kAdfExtension.width == 2 && kAdfMain.width == 2);
  RadioTexts texts;
  // The working values of this tick; a failed read leaves its value as the last read left it.
  int HighPair = 0, LowPair = 0, AdfDigit = 0, AdfPair = 0;
  // Which radio's read last set each pair: a label shows its number only when both pairs came
  // from its own reads in this tick, never one left by another radio or the zero of the start.
  enum Radio { kNone, kNav1Radio, kCom1Alt, kCom1Radio, kNav2Radio, kCom2Radio, kXpndr, kAdf };
  Radio high_from = kNone, low_from = kNone;
  std::uint8_t b = 0;
  // The high byte, then the low byte, of one radio's two.
  const auto pairs = [&](const SimValue& value, Radio radio) {
    if (ReadByte(link, HighByte(value), b)) {
      HighPair = DigitPair(b);
      high_from = radio;
    }
    if (ReadByte(link, LowByte(value), b)) {
      LowPair = DigitPair(b);
      low_from = radio;
    }
    return high_from == radio && low_from == radio;
  };
  const auto frequency = [&](bool own) {
    return own ? FrequencyText(HighPair, LowPair) : kNoFrequencyText;
  };

  texts.nav1 = frequency(pairs(kNav1, kNav1Radio));
  pairs(kCom1Standby, kCom1Alt);
  texts.com1 = frequency(pairs(kCom1, kCom1Radio));
  texts.nav2 = frequency(pairs(kNav2, kNav2Radio));
  texts.com2 = frequency(pairs(kCom2, kCom2Radio));
  texts.transponder =
      pairs(kTransponder, kXpndr) ? TransponderText(HighPair, LowPair) : kNoTransponderText;

  HighPair = LowPair = AdfDigit = AdfPair = 0;
  bool adf_read = pairs(kAdfExtension, kAdf);
  if (ReadByte(link, HighByte(kAdfMain), b)) {
    AdfDigit = LowDigit(b);
  } else {
    adf_read = false;
  }
  if (ReadByte(link, LowByte(kAdfMain), b)) {
    AdfPair = DigitPair(b);
  } else {
    adf_read = false;
  }
  texts.adf = adf_read ? AdfText(HighPair, AdfDigit, AdfPair, LowPair) : kNoAdfText;
  return texts;
}

RadioTexts NoDataTexts() {
  return {kNoFrequencyText, kNoFrequencyText,   kNoFrequencyText,
          kNoFrequencyText, kNoTransponderText, kNoAdfText};
}
