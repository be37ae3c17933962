#pragma once
// The catalogue of the simulator's values: every data-area offset the cockpit reads, with its
// width, its encoding and what it means. The displays read through it, the value sources write
// through it, and the recorder and the network cockpit sample what it lists, so a value added
// here reaches all of them. (The version words of the handshake belong to the wire format:
// `link/request_block.h`.)

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// How a value's bytes stand for a quantity. Multi-byte values are little-endian.
enum class SimEncoding : std::uint8_t {
  kAngle32,             // signed 32-bit, degrees x 2^32 / 360 (180 degrees and more negative)
  kMetres32,            // signed 32-bit, whole metres
  kKnots128,            // signed 32-bit, knots x 128
  kMetresPerSecond256,  // signed 32-bit, metres per second x 256
  kBcdFrequency,        // two BCD bytes, MHz = 100 + high byte's pair . low byte's pair
  kBcdSquawk,           // two BCD bytes, four octal digits: high byte's pair, low byte's pair
  kBcdAdfMain,          // ADF kHz: low byte the tens and units pair, high byte's low nibble the
                        // hundreds digit
  kBcdAdfExtension,     // ADF kHz: high byte's pair the thousands, low byte's pair the tenths
  kBearing16,           // unsigned 16-bit, 0 ... 65535 for one turn
  kDegrees16,           // unsigned 16-bit, whole degrees 0 ... 359
  kDeviation8,          // signed byte, -127 (left / up) ... 127 (right / down)
};

struct SimValue {
  const char* name;          // short and unique: "heading"
  std::uint32_t offset;      // in the data area
  std::uint32_t width;       // bytes of the value
  std::uint32_t read_bytes;  // bytes the displays read from `offset`: the width, or more
  SimEncoding encoding;
  const char* meaning;
  // Sampled in one range with the value before it in the catalogue (the bytes of one
  // receiver's needles), so a recording keeps them in one line.
  bool sampled_with_previous = false;
};

// The high and the low byte of a two-byte value, as the radio reads them one at a time.
constexpr std::uint32_t HighByte(const SimValue& v) { return v.offset + 1; }
constexpr std::uint32_t LowByte(const SimValue& v) { return v.offset; }

namespace sim_values {

using enum SimEncoding;

// name, offset, width, bytes read, encoding, meaning
// The six-pack's flight values.
inline constexpr SimValue kHeading{"heading", 0x0580, 4, 4, kAngle32, "heading"};
inline constexpr SimValue kBank{"bank", 0x057C, 4, 4, kAngle32, "bank, positive left wing down"};
inline constexpr SimValue kPitch{"pitch", 0x0578, 4, 4, kAngle32, "pitch, positive nose down"};
inline constexpr SimValue kAltitude{"altitude", 0x0574, 4, 4, kMetres32, "altitude"};
inline constexpr SimValue kAirspeed{"airspeed", 0x02BC, 4, 4, kKnots128, "indicated airspeed"};
inline constexpr SimValue kVerticalSpeed{
    "vertical-speed", 0x02C8, 4, 4, kMetresPerSecond256, "vertical speed, positive climbing"};
// The radio stack.
inline constexpr SimValue kAdfMain{
    "adf-main", 0x034C, 2, 2, kBcdAdfMain, "ADF frequency: hundreds, tens and units of kHz"};
inline constexpr SimValue kCom1{"com1", 0x034E, 2, 2, kBcdFrequency, "COM1 active frequency"};
inline constexpr SimValue kNav1{"nav1", 0x0350, 2, 2, kBcdFrequency, "NAV1 active frequency"};
inline constexpr SimValue kNav2{"nav2", 0x0352, 2, 2, kBcdFrequency, "NAV2 active frequency"};
inline constexpr SimValue kTransponder{"transponder", 0x0354, 2, 2, kBcdSquawk, "transponder code"};
inline constexpr SimValue kAdfExtension{
    "adf-extension", 0x0356, 2, 2, kBcdAdfExtension, "ADF frequency: thousands and tenths of kHz"};
inline constexpr SimValue kCom2{"com2", 0x3118, 2, 2, kBcdFrequency, "COM2 active frequency"};
inline constexpr SimValue kCom1Standby{"com1-standby", 0x311E, 2, 2, kBcdFrequency, "COM1 standby"};
// The VOR & ADF panel's navigation values. The panel reads the bearing's copy without using
// it, and the glideslope with the byte after it.
inline constexpr SimValue kAdfBearing{
    "adf-bearing", 0x0C6A, 2, 2, kBearing16, "ADF needle: the station's bearing from the nose"};
inline constexpr SimValue kAdfCard{"adf-card", 0x0C6C, 2, 2, kDegrees16, "ADF compass card"};
inline constexpr SimValue kNav1Course{
    "nav1-course", 0x0C4E, 2, 2, kDegrees16, "NAV1 selected course (OBS)"};
inline constexpr SimValue kNav2Course{
    "nav2-course", 0x0C5E, 2, 2, kDegrees16, "NAV2 selected course (OBS)"};
inline constexpr SimValue kAdfBearingCopy{"adf-bearing-copy",     0x0C3E, 2, 2, kBearing16,
                                          "the ADF bearing again"};
inline constexpr SimValue kNav1Deviation{
    "nav1-deviation", 0x0C48, 1, 1, kDeviation8, "NAV1 course deviation needle"};
inline constexpr SimValue kNav1Glideslope{"nav1-glideslope",        0x0C49, 1, 2, kDeviation8,
                                          "NAV1 glideslope needle", true};
inline constexpr SimValue kNav2Deviation{
    "nav2-deviation", 0x0C59, 1, 1, kDeviation8, "NAV2 course deviation needle"};

// Every value, in the order the recorder samples them.
inline constexpr std::array kAll = {
    kHeading,        kBank,          kPitch,          kAltitude,      kAirspeed,    kVerticalSpeed,
    kAdfMain,        kCom1,          kNav1,           kNav2,          kTransponder, kAdfExtension,
    kCom2,           kCom1Standby,   kAdfBearing,     kAdfCard,       kNav1Course,  kNav2Course,
    kAdfBearingCopy, kNav1Deviation, kNav1Glideslope, kNav2Deviation,
};

}  // namespace sim_values

// A run of the data area to sample.
struct SimRange {
  std::uint32_t offset;
  std::uint32_t width;
};

// What a recording or a network cockpit samples by default: one range per value in catalogue
// order, each as many bytes as the displays read, a value sampled with the one before it
// joining its range.
inline std::vector<SimRange> SampledRanges() {
  std::vector<SimRange> ranges;
  for (const SimValue& v : sim_values::kAll) {
    if (v.sampled_with_previous && !ranges.empty() &&
        ranges.back().offset + ranges.back().width == v.offset) {
      ranges.back().width += v.read_bytes;
    } else {
      ranges.push_back({v.offset, v.read_bytes});
    }
  }
  return ranges;
}

// True when no two values share a byte, names are unique and every value lies below `end`.
constexpr bool CatalogueIsSound(std::uint32_t end) {
  const auto& all = sim_values::kAll;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SimValue& a = all[i];
    if (a.width == 0 || a.read_bytes < a.width || a.offset + a.read_bytes > end) return false;
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const SimValue& b = all[j];
      if (a.offset < b.offset + b.width && b.offset < a.offset + a.width) return false;
      const char *p = a.name, *q = b.name;
      while (*p != '\0' && *p == *q) ++p, ++q;
      if (*p == *q) return false;
    }
  }
  return true;
}
