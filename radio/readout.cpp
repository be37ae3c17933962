#include "radio/readout.h"

#include <cstdio>

#include "link/sim_link.h"
#include "radio/frm_main.h"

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

void Timer1Tick(SimLink& link, frmMain& form) {
  using namespace radio_offsets;
  // The working values of this tick; a failed read leaves its value as the last read left it.
  int HighPair = 0, LowPair = 0, AdfDigit = 0, AdfPair = 0;
  // Which radio's read last set each pair: a label shows its number only when both pairs came
  // from its own reads in this tick, never one left by another radio or the zero of the start.
  enum Radio { kNone, kNav1, kCom1Alt, kCom1, kNav2, kCom2, kXpndr, kAdf };
  Radio high_from = kNone, low_from = kNone;
  std::uint8_t b = 0;
  const auto high = [&](std::uint32_t offset, Radio radio) {
    if (ReadByte(link, offset, b)) {
      HighPair = DigitPair(b);
      high_from = radio;
    }
  };
  const auto low = [&](std::uint32_t offset, Radio radio) {
    if (ReadByte(link, offset, b)) {
      LowPair = DigitPair(b);
      low_from = radio;
    }
  };
  const auto own = [&](Radio radio) { return high_from == radio && low_from == radio; };

  high(kNav1High, kNav1);
  low(kNav1Low, kNav1);
  form.Label5.SetCaption(own(kNav1) ? FrequencyText(HighPair, LowPair) : kNoFrequencyText);
  high(kCom1AltHigh, kCom1Alt);
  low(kCom1AltLow, kCom1Alt);
  high(kCom1High, kCom1);
  low(kCom1Low, kCom1);
  form.Label4.SetCaption(own(kCom1) ? FrequencyText(HighPair, LowPair) : kNoFrequencyText);
  high(kNav2High, kNav2);
  low(kNav2Low, kNav2);
  form.nav2(1).SetCaption(own(kNav2) ? FrequencyText(HighPair, LowPair) : kNoFrequencyText);
  high(kCom2High, kCom2);
  low(kCom2Low, kCom2);
  form.comu2(0).SetCaption(own(kCom2) ? FrequencyText(HighPair, LowPair) : kNoFrequencyText);
  high(kXpndrHigh, kXpndr);
  low(kXpndrLow, kXpndr);
  form.nav2(0).SetCaption(own(kXpndr) ? TransponderText(HighPair, LowPair) : kNoTransponderText);

  HighPair = LowPair = AdfDigit = AdfPair = 0;
  high(kAdfHigh, kAdf);
  low(kAdfLow, kAdf);
  bool adf_read = own(kAdf);
  if (ReadByte(link, kAdfDigit, b)) {
    AdfDigit = LowDigit(b);
  } else {
    adf_read = false;
  }
  if (ReadByte(link, kAdfPair, b)) {
    AdfPair = DigitPair(b);
  } else {
    adf_read = false;
  }
  form.nav2(3).SetCaption(adf_read ? AdfText(HighPair, AdfDigit, AdfPair, LowPair) : kNoAdfText);
}

void ShowNoData(frmMain& form) {
  form.Label5.SetCaption(kNoFrequencyText);
  form.Label4.SetCaption(kNoFrequencyText);
  form.nav2(1).SetCaption(kNoFrequencyText);
  form.comu2(0).SetCaption(kNoFrequencyText);
  form.nav2(0).SetCaption(kNoTransponderText);
  form.nav2(3).SetCaption(kNoAdfText);
}
