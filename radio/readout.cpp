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
  std::uint8_t b = 0;
  const auto high = [&](std::uint32_t offset) {
    if (ReadByte(link, offset, b)) HighPair = DigitPair(b);
  };
  const auto low = [&](std::uint32_t offset) {
    if (ReadByte(link, offset, b)) LowPair = DigitPair(b);
  };

  high(kNav1High);
  low(kNav1Low);
  form.Label5.SetCaption(FrequencyText(HighPair, LowPair));
  // COM1 falls back to these when its own reads fail.
  high(kCom1AltHigh);
  low(kCom1AltLow);
  high(kCom1High);
  low(kCom1Low);
  form.Label4.SetCaption(FrequencyText(HighPair, LowPair));
  high(kNav2High);
  low(kNav2Low);
  form.nav2(1).SetCaption(FrequencyText(HighPair, LowPair));
  high(kCom2High);
  low(kCom2Low);
  form.comu2(0).SetCaption(FrequencyText(HighPair, LowPair));
  high(kXpndrHigh);
  low(kXpndrLow);
  form.nav2(0).SetCaption(TransponderText(HighPair, LowPair));

  HighPair = LowPair = AdfDigit = AdfPair = 0;
  high(kAdfHigh);
  low(kAdfLow);
  if (ReadByte(link, kAdfDigit, b)) AdfDigit = LowDigit(b);
  if (ReadByte(link, kAdfPair, b)) AdfPair = DigitPair(b);
  form.nav2(3).SetCaption(AdfText(HighPair, AdfDigit, AdfPair, LowPair));
}
