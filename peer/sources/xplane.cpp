/*
 * Keeps the simulator's values in a DataArea current from X-Plane over UDP, and turns display
 * writes to its radios and courses into requests to X-Plane. Each Update looks for a beacon if
 * searching, reads answers, asks again while X-Plane is silent, sends queued writes and rebuilds
 * the map of bytes without data. OnAreaWrite only checks and queues, under a mutex shared with
 * Update, so a write leaves for X-Plane at the next Update. The row number in kXPlaneDatarefs ties
 * a request to its answer and to the flag saying whether its value has arrived.
 */
#include "peer/sources/xplane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "peer/sources/encodings.h"

namespace {

using namespace sim_values;
using C = XPlaneConversion;

constexpr double kFeet = 0.3048;
// Deflection that counts as full scale: 2.5 dots divides to 1.0, which ends as the byte 127.
constexpr double kFullScaleDots = 2.5;
constexpr std::size_t kRrefPathBytes = 400;
constexpr std::size_t kDrefPathBytes = 500;
constexpr std::size_t kRrefHeaderBytes = 5;  // "RREF" and one byte

// Low byte first whatever the host's byte order, so 30 goes out as 1E 00 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The caller must have checked that four bytes follow `at`. The cast to an unsigned byte matters:
// a byte such as 0xBF in a signed char would otherwise spread its sign over the higher bits.
std::uint32_t GetU32At(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(s[at + i])} << (8 * i);
  return v;
}
std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
// Fills exactly `field` bytes, which must be at least 1 because `field - 1` is unsigned. A
// 47-character path in a 400-byte field is followed by 353 zeros.
void PutPath(std::string& out, std::string_view path, std::size_t field) {
  const std::size_t n = std::min(path.size(), field - 1);  // always zero-terminated
  out.append(path.substr(0, n));
  out.append(field - n, '\0');
}

// Up to 24 printable characters of outside text, for a log line.
std::string Shown(std::string_view s) {
  std::string out;
  // Control and non-ASCII bytes become '?', so a packet cannot break up a log line.
  for (char c : s.substr(0, 24)) out += (c >= 32 && c < 127) ? c : '?';
  if (s.size() > 24) out += "...";
  return out;
}

// Two decimal digits from one byte: 0x25 gives 25. `ok` is only ever cleared, so one flag, set
// true by the caller, can collect the verdict of several calls; the number returned for a bad byte
// such as 0x5A means nothing.
int FromBcd(std::uint8_t b, bool& ok) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) ok = false;
  return (b >> 4) * 10 + (b & 0x0F);
}

std::string Where(const std::string& address, int port) {
  return DescribeUdpSender(UdpSender{address, port});
}

}  // namespace

// A row's position is the index sent in its RREF and returned in the answer. The first value of a
// row must be set, since the conversions dereference it; the second may be null. A row marked
// writable also needs its conversion handled in XPlaneValueOf, or each write to it is refused as
// invalid.
const std::array<XPlaneDataref, 18> kXPlaneDatarefs = {{
    {"sim/cockpit2/gauges/indicators/airspeed_kts_pilot", "knots", C::kKnots, {&kAirspeed, nullptr}, false},
    {"sim/cockpit2/gauges/indicators/altitude_ft_pilot", "feet", C::kFeet, {&kAltitude, nullptr}, false},
    {"sim/cockpit2/gauges/indicators/vvi_fpm_pilot", "feet/minute", C::kFeetPerMinute, {&kVerticalSpeed, nullptr}, false},
    {"sim/cockpit2/gauges/indicators/heading_vacuum_deg_mag_pilot", "degrees magnetic", C::kHeadingDegrees, {&kHeading, &kAdfCard}, false},
    {"sim/cockpit2/gauges/indicators/pitch_vacuum_deg_pilot", "degrees, nose up", C::kPitchDegrees, {&kPitch, nullptr}, false},
    {"sim/cockpit2/gauges/indicators/roll_vacuum_deg_pilot", "degrees, right wing down", C::kRollDegrees, {&kBank, nullptr}, false},
    {"sim/cockpit2/radios/actuators/com1_frequency_hz", "10 kHz", C::kRadio10kHz, {&kCom1, nullptr}, true},
    {"sim/cockpit2/radios/actuators/com2_frequency_hz", "10 kHz", C::kRadio10kHz, {&kCom2, nullptr}, true},
    {"sim/cockpit2/radios/actuators/nav1_frequency_hz", "10 kHz", C::kRadio10kHz, {&kNav1, nullptr}, true},
    {"sim/cockpit2/radios/actuators/nav2_frequency_hz", "10 kHz", C::kRadio10kHz, {&kNav2, nullptr}, true},
    {"sim/cockpit2/radios/actuators/adf1_frequency_hz", "kHz", C::kAdfKhz, {&kAdfMain, &kAdfExtension}, true},
    {"sim/cockpit2/radios/actuators/transponder_code", "code", C::kSquawk, {&kTransponder, nullptr}, true},
    {"sim/cockpit2/radios/actuators/nav1_obs_deg_mag_pilot", "degrees magnetic", C::kCourseDegrees, {&kNav1Course, nullptr}, true},
    {"sim/cockpit2/radios/actuators/nav2_obs_deg_mag_pilot", "degrees magnetic", C::kCourseDegrees, {&kNav2Course, nullptr}, true},
    {"sim/cockpit2/radios/indicators/nav1_hdef_dots_pilot", "dots", C::kCourseDots, {&kNav1Deviation, nullptr}, false},
    {"sim/cockpit2/radios/indicators/nav1_vdef_dots_pilot", "dots", C::kGlideslopeDots, {&kNav1Glideslope, nullptr}, false},
    {"sim/cockpit2/radios/indicators/nav2_hdef_dots_pilot", "dots", C::kCourseDots, {&kNav2Deviation, nullptr}, false},
    {"sim/cockpit2/radios/indicators/adf1_relative_bearing_deg", "degrees", C::kBearingDegrees, {&kAdfBearing, &kAdfBearingCopy}, false},
}};

// Asks for the dataref `frequency_hz` times a second, or ends the sending when that is 0. The size
// is fixed at 5 + 4 + 4 + 400 = 413 bytes.
std::string RrefRequest(std::int32_t frequency_hz, std::int32_t index, std::string_view path) {
  std::string out("RREF", 5);  // with its zero
  PutU32(out, static_cast<std::uint32_t>(frequency_hz));
  PutU32(out, static_cast<std::uint32_t>(index));
  PutPath(out, path, kRrefPathBytes);
  return out;
}

// Sets a dataref. The value comes before the path and there is no index: 5 + 4 + 500 = 509 bytes.
std::string DrefRequest(float value, std::string_view path) {
  std::string out("DREF", 5);
  PutU32(out, FloatBits(value));
  PutPath(out, path, kDrefPathBytes);
  return out;
}

// `out` is emptied first, so a rejected packet leaves no values from an earlier one. The checks
// run from the least to the most specific, and `error` is set only on failure.
bool ParseRrefReply(std::string_view packet, std::vector<RrefValue>& out, std::string& error) {
  out.clear();
  // Only four letters are compared: the fifth byte of an answer may differ from the zero in the
  // request, as in "RREF,".
  if (packet.size() < 4 || packet.substr(0, 4) != "RREF") {
    if (packet.size() < 4) {
      error.assign("packet of ");  // step by step: GCC 12 sees an overlap in the one-liner
      error += std::to_string(packet.size());
      error += " bytes is too short";
    } else {
      error = "not an RREF answer: \"";
      error += Shown(packet.substr(0, 4));
      error += '"';
    }
    return false;
  }
  if (packet.size() < kRrefHeaderBytes + 8) {
    error = "RREF answer of " + std::to_string(packet.size()) + " bytes holds no value";
    return false;
  }
  // Valid sizes are 13, 21, 29 and so on. A packet of 16 bytes leaves 11 after the header, which
  // is one pair and 3 stray bytes, and is rejected whole.
  if (packet.size() > kMaxXPlanePacketBytes || (packet.size() - kRrefHeaderBytes) % 8 != 0) {
    error = "RREF answer of " + std::to_string(packet.size()) + " bytes is not whole pairs";
    return false;
  }
  // The index is passed on as received, negative or beyond the table included; Take checks it
  // before using it.
  for (std::size_t at = kRrefHeaderBytes; at < packet.size(); at += 8) {
    out.push_back(RrefValue{static_cast<std::int32_t>(GetU32At(packet, at)),
                            BitsFloat(GetU32At(packet, at + 4))});
  }
  return true;
}

// A packet that fails the header test leaves `out` alone, but one with a wrong version or port 0
// has already filled it, so the fields count only when this returns true.
bool ParseXPlaneBeacon(std::string_view packet, XPlaneBeacon& out, std::string& error) {
  // 21 bytes; the length check against it is what makes the fixed reads up to packet[20] valid.
  constexpr std::size_t kFixed = 5 + 1 + 1 + 4 + 4 + 4 + 2;  // up to the computer's name
  if (packet.size() < kFixed || packet.substr(0, 5) != std::string_view("BECN", 5)) {
    error = "not an X-Plane beacon";
    return false;
  }
  out = XPlaneBeacon{};
  out.major = static_cast<std::uint8_t>(packet[5]);
  out.minor = static_cast<std::uint8_t>(packet[6]);
  out.host_id = static_cast<std::int32_t>(GetU32At(packet, 7));
  out.version = static_cast<std::int32_t>(GetU32At(packet, 11));
  out.role = GetU32At(packet, 15);
  // Low byte first: 0x68 then 0xBF is 0xBF68, port 49000.
  out.port = static_cast<std::uint8_t>(packet[19]) | static_cast<std::uint8_t>(packet[20]) << 8;
  if (out.major != 1) {
    error = "beacon of version " + std::to_string(out.major) + "." + std::to_string(out.minor);
    return false;
  }
  if (out.port == 0) {
    error = "beacon names port 0";
    return false;
  }
  std::string_view name = packet.substr(kFixed, 500);
  // With no zero in the field, find gives npos and the minimum falls back to the whole name.
  name = name.substr(0, std::min(name.find('\0'), name.size()));
  out.computer_name = Shown(name.substr(0, 63));
  return true;
}

// Returns whether the value was written. Take stores that result, so a value with no valid form is
// shown as having no data while the area keeps the last good bytes.
bool ApplyXPlaneValue(const XPlaneDataref& d, float value, DataArea& area) {
  if (!std::isfinite(value)) return false;
  const double v = value;
  switch (d.conversion) {
    case C::kKnots:
      WriteAirspeed(v, area);
      return true;
    // The area's altitude is in metres: 3280.84 feet becomes 1000.
    case C::kFeet:
      WriteAltitude(v * kFeet, area);
      return true;
    // Feet a minute to metres a second: 590.55 becomes 3.
    case C::kFeetPerMinute:
      WriteVerticalSpeed(v * kFeet / 60.0, area);
      return true;
    case C::kHeadingDegrees:
      WriteHeading(v, area);
      // The card is kept turned to the magnetic heading, so the needle reads magnetic bearings.
      WriteDegrees16(kAdfCard, v, area);
      return true;
    case C::kPitchDegrees:
      WritePitch(v, area);
      return true;
    case C::kRollDegrees:
      WriteBank(v, area);
      return true;
    // 11805 becomes 118.05 MHz and is stored as 0x1805, without the leading 1. A frequency outside
    // the radio's band, such as 0, is refused by the encoder.
    case C::kRadio10kHz:
      // An integer dataref sent as a float: whole units of 10 kHz.
      return EncodeRadioMhz(std::nearbyint(v) / 100.0, *d.values[0], area);
    // One number fills two words: 1234 kHz is stored as 0x0234 in the main word and 0x0100 in the
    // extension.
    case C::kAdfKhz:
      return EncodeAdfKhz(std::nearbyint(v), area);
    // Whole number and range are tested before the cast, because converting a double that does not
    // fit an int is undefined. A digit of 8, as in 1284, is left for the encoder to refuse.
    case C::kSquawk:
      return v == std::floor(v) && v >= 0 && v <= 7777 &&
             EncodeTransponder(static_cast<int>(v), area);
    // Rounded before wrapping, so that 359.6 is already 360 when it is wrapped and cannot end up
    // stored as 360.
    case C::kCourseDegrees:
      WriteDegrees16(*d.values[0], Wrap360(std::nearbyint(v)), area);
      return true;
    case C::kCourseDots:
      area.SetU8(d.values[0]->offset, DeviationByte(v / kFullScaleDots));
      return true;
    // 1.25 dots becomes -0.5 of full scale and the byte 0xC0, which is -64.
    case C::kGlideslopeDots:
      // X-Plane's needle goes up when the path is above; the byte counts "fly down" as positive.
      area.SetU8(d.values[0]->offset, DeviationByte(-v / kFullScaleDots));
      return true;
    case C::kBearingDegrees:
      WriteAdfBearing(v, area);
      return true;
  }
  return false;
}

// The reverse of ApplyXPlaneValue for the rows a display may write. `value` may be set even when
// the bytes are invalid, so it is to be used only on true.
bool XPlaneValueOf(const XPlaneDataref& d, const DataArea& area, float& value) {
  bool ok = true;
  const SimValue& first = *d.values[0];
  switch (d.conversion) {
    case C::kRadio10kHz: {
      // Puts back the leading 1 that the stored form drops: 0x1925 gives 119 and 25, sent as
      // 11925.
      const int mhz = 100 + FromBcd(area.GetU8(HighByte(first)), ok);
      value = static_cast<float>(mhz * 100 + FromBcd(area.GetU8(LowByte(first)), ok));
      return ok;
    }
    case C::kAdfKhz: {
      // The hundreds digit has a byte to itself, so it is checked against 9 directly. Main word
      // 0x0350 with extension 0x0105 gives 1000 + 300 + 50 = 1350; the extension's low byte is not
      // used.
      const std::uint8_t hundreds = area.GetU8(HighByte(kAdfMain));
      if (hundreds > 9) ok = false;
      const int khz = FromBcd(area.GetU8(HighByte(kAdfExtension)), ok) * 1000 + hundreds * 100 +
                      FromBcd(area.GetU8(LowByte(kAdfMain)), ok);
      value = static_cast<float>(khz);
      return ok;
    }
    case C::kSquawk: {
      const int code = FromBcd(area.GetU8(HighByte(first)), ok) * 100 +
                       FromBcd(area.GetU8(LowByte(first)), ok);
      // FromBcd lets 8 and 9 through, but squawk digits are octal, so each decimal digit is
      // checked again.
      for (int c = code; c > 0; c /= 10) {
        if (c % 10 > 7) ok = false;
      }
      value = static_cast<float>(code);
      return ok;
    }
    case C::kCourseDegrees: {
      // The word is plain binary, not BCD: 0x010E is 270. A written 360 is refused rather than
      // taken as 0.
      const int degrees = area.GetU16(first.offset);
      value = static_cast<float>(degrees % 360);
      return degrees < 360;
    }
    default:
      return false;  // X-Plane's own readings are not set from the cockpit
  }
}

// Sends nothing itself; the first request goes out from Update. With a fixed host the target is
// known at once, while in a search it stays empty until TakeBeacons accepts one. `beacon` may be
// null when not searching.
XPlaneFeed::XPlaneFeed(const XPlaneConfig& config, std::unique_ptr<UdpReceiver> socket,
                       std::unique_ptr<UdpReceiver> beacon, Log log, UdpSenderCheck accept)
    : config_(config),
      socket_(std::move(socket)),
      beacon_(std::move(beacon)),
      log_(std::move(log)),
      accept_(std::move(accept)) {
  if (!config_.find) {
    target_address_ = config_.host;
    target_port_ = config_.port;
    has_target_ = true;
  }
  // Every value of the catalogue is the feed's: those X-Plane is not asked for (COM1's standby)
  // have no data rather than a zero that looks like a setting.
  for (const SimValue& v : sim_values::kAll) {
    for (std::uint32_t i = 0; i < v.width; ++i) owned_[v.offset + i] = true;
  }
  // Nothing has been heard yet, so every owned byte starts without data.
  no_data_ = owned_;
}

// X-Plane would go on sending after the feed is gone, so each subscription is ended with frequency
// 0. The socket member is still alive here.
XPlaneFeed::~XPlaneFeed() {
  if (!target_address_.empty()) Subscribe(0);
}

std::string XPlaneFeed::Target() const {
  return target_address_.empty() ? "" : Where(target_address_, target_port_);
}

// Stops at the first failed send, so an unreachable X-Plane costs one log line and not one for
// each row.
void XPlaneFeed::Subscribe(int frequency_hz) {
  std::string error;
  for (std::size_t i = 0; i < kXPlaneDatarefs.size(); ++i) {
    const std::string request =
        RrefRequest(frequency_hz, static_cast<std::int32_t>(i), kXPlaneDatarefs[i].path);
    if (!socket_->SendTo(target_address_, target_port_, request, error)) {
      Say("cannot ask X-Plane at " + Target() + ": " + error);
      return;
    }
  }
}

void XPlaneFeed::TakeBeacons(double now_s) {
  std::string packet, error, why;
  UdpSender sender;
  // Bounded like the main receive loop. An error on the beacon socket only ends this round; it
  // does not make Update fail.
  for (int i = 0; i < 100; ++i) {
    const UdpReceiver::Result r = beacon_->Receive(packet, sender, error);
    if (r != UdpReceiver::Result::kPacket) break;
    if (accept_ && !accept_(sender.address, sender.port)) continue;
    XPlaneBeacon b;
    if (!ParseXPlaneBeacon(packet, b, why) || b.host_id != 1 || b.role != 1) continue;
    // The wanted name may be either the computer's name or the sender's numeric address.
    if (!config_.find_name.empty() && b.computer_name != config_.find_name &&
        sender.address != config_.find_name) {
      continue;
    }
    // A beacon from the present target must not count as a find: it would reset the ask timer and
    // repeat the log lines each time it came.
    const bool same = sender.address == target_address_ && b.port == target_port_;
    // The first X-Plane heard; later only the same computer's X-Plane again (restarted on
    // another port or address) while the one we have is silent.
    const bool take = target_address_.empty() ||
                      (!same && !freshness_.Live() && b.computer_name == target_name_);
    if (!take) continue;
    // Must come before the target changes, because Subscribe sends to the current one: the old
    // port gets the stops, the new one the requests.
    if (!target_address_.empty()) Subscribe(0);
    target_address_ = sender.address;
    target_port_ = b.port;
    target_name_ = b.computer_name;
    has_target_ = true;
    Say("found X-Plane " + std::to_string(b.version) + " on \"" + b.computer_name + "\" at " +
        Target());
    Say("waiting for X-Plane at " + Target());
    // Makes the one-second wait in Update count as over, so the new target is asked in the same
    // call.
    last_ask_s_ = -1e300;
    (void)now_s;
  }
}

// A bad packet is only counted here, with its reason; Update decides when to report it.
void XPlaneFeed::Take(const std::string& packet, double now_s, DataArea& area) {
  std::vector<RrefValue> values;
  std::string why;
  if (!ParseRrefReply(packet, values, why)) {
    ++rejected_;
    ++unreported_;
    last_rejection_ = why;
    return;
  }
  // Only an index from the table shows that X-Plane is answering this feed; a packet with none
  // does not count as a sign of life.
  bool ours = false;
  for (const RrefValue& v : values) {
    if (v.index < 0 || v.index >= static_cast<std::int32_t>(kXPlaneDatarefs.size())) continue;
    ours = true;
    // A later pair with the same index replaces an earlier one, flag included.
    have_[v.index] = ApplyXPlaneValue(kXPlaneDatarefs[v.index], v.value, area);
  }
  if (ours) {
    ++accepted_;
    freshness_.Heard(now_s);
  }
}

// Has to be called regularly: asking again, sending queued writes and logging refusals happen only
// here. False means the receive socket failed; failed sends are logged and the feed goes on.
bool XPlaneFeed::Update(double now_s, DataArea& area, std::string& error) {
  error.clear();
  if (!started_) {
    started_ = true;
    if (target_address_.empty()) {
      Say("listening for X-Plane's beacon on " + std::string(kXPlaneBeaconGroup) + ":" +
          std::to_string(config_.beacon_port) +
          (config_.find_name.empty() ? "" : " (for \"" + config_.find_name + "\")"));
    } else {
      Say("waiting for X-Plane at " + Target());
    }
  }
  // Before the asking below, so that an X-Plane found now is asked in this same call.
  if (beacon_) TakeBeacons(now_s);

  std::string packet;
  UdpSender sender;
  for (int i = 0; i < 1000; ++i) {  // bounded: a flood cannot keep the peer from serving
    const UdpReceiver::Result r = socket_->Receive(packet, sender, error);
    if (r == UdpReceiver::Result::kNone) break;
    // Leaves `error` for the caller and withdraws all data, since nothing can be known to be
    // current.
    if (r == UdpReceiver::Result::kError) {
      no_data_ = owned_;
      return false;
    }
    // X-Plane answers from the address we ask; anyone else must be inside --allow.
    if (sender.address != target_address_ && accept_ && !accept_(sender.address, sender.port)) {
      ++refused_;
      continue;
    }
    // During a search, waiting packets are still read off the socket but not used.
    if (target_address_.empty()) continue;  // nothing asked yet
    Take(packet, now_s, area);
  }

  // Checked after reading, so packets that were waiting count before the feed is called silent.
  const FeedFreshness::Change change = freshness_.Check(now_s);
  if (change != FeedFreshness::Change::kNone) {
    Say(FeedChangeMessage(change, "X-Plane", freshness_.silence_s()));
  }
  // After a silence each value must arrive again before it counts. Otherwise the first answer for
  // COM1 would also bring back the old airspeed as if it were current.
  if (!freshness_.Live()) have_.fill(false);
  // X-Plane keeps its subscriptions until it quits: while it is silent (not started yet,
  // restarted, or gone), ask again about once a second.
  if (!target_address_.empty() && !freshness_.Live() && now_s - last_ask_s_ >= 1.0) {
    Subscribe(config_.rate_hz);
    // Set even if the sending failed, which limits that log line to about one a second too.
    last_ask_s_ = now_s;
  }

  std::vector<std::string> drefs, notes;
  {
    // The lock covers just the swaps, so OnAreaWrite does not wait for sending or logging.
    std::lock_guard<std::mutex> lock(writes_mutex_);
    drefs.swap(drefs_);
    notes.swap(write_notes_);
  }
  for (const std::string& d : drefs) {
    // A write that cannot be sent is logged and dropped, not tried again at the next call.
    if (!socket_->SendTo(target_address_, target_port_, d, error)) {
      Say("cannot send a write to X-Plane at " + Target() + ": " + error);
    }
  }
  // A failed send may have left its text here, which is not a failure of Update.
  error.clear();
  for (const std::string& n : notes) Say(n);

  // Between reports the count keeps growing but only the latest reason is kept. After a report at
  // 0.1 s, five bad packets up to 0.6 s appear as one line at 1.1 s.
  if (unreported_ > 0 && now_s - last_report_s_ >= 1.0) {
    std::string text = "X-Plane packet rejected: " + last_rejection_;
    if (unreported_ > 1) {
      text += " (" + std::to_string(unreported_) + " rejected since the last report)";
    }
    Say(text);
    last_report_s_ = now_s;
    unreported_ = 0;
  }

  // Rebuilt in full each time: all owned bytes have no data, then those of values received since
  // X-Plane went live are cleared. A row with two values clears both.
  no_data_ = owned_;
  if (freshness_.Live()) {
    for (std::size_t i = 0; i < kXPlaneDatarefs.size(); ++i) {
      if (!have_[i]) continue;
      for (const SimValue* v : kXPlaneDatarefs[i].values) {
        if (v == nullptr) continue;
        for (std::uint32_t b = 0; b < v->width; ++b) no_data_[v->offset + b] = false;
      }
    }
  }
  return true;
}

// Takes or refuses a write as a whole and never changes the area: a taken value shows up there
// once X-Plane sends it back. A write that touches no catalogue value is left for the caller to
// apply.
WriteVerdict XPlaneFeed::OnAreaWrite(const AreaWrite& write, const DataArea& area) {
  const std::uint64_t begin = write.offset;
  // 64-bit, so offset plus count cannot wrap around.
  const std::uint64_t end = begin + write.count;
  bool touches_ours = false;
  for (std::uint64_t i = begin; i < end && i < kAreaBytes; ++i) touches_ours |= owned_[i];
  if (!touches_ours) return WriteVerdict::kApply;

  // Both ranges exclude their end: a two-byte write at 0x3116 stops where com2 begins at 0x3118
  // and does not touch it.
  auto overlaps = [&](const SimValue& v) { return begin < v.offset + v.width && v.offset < end; };
  std::vector<const XPlaneDataref*> rows;
  std::string refused;  // the first value X-Plane does not take
  for (const SimValue& v : sim_values::kAll) {
    if (!overlaps(v)) continue;
    const XPlaneDataref* row = nullptr;
    for (const XPlaneDataref& d : kXPlaneDatarefs) {
      // The catalogue's list holds copies: a value is known by its offset.
      for (const SimValue* mine : d.values) {
        if (mine != nullptr && mine->offset == v.offset) row = &d;
      }
    }
    // Covers both a value with no dataref, such as com1-standby, and one X-Plane only reports,
    // such as airspeed.
    if (row == nullptr || !row->writable) {
      if (refused.empty()) refused = v.name;
      continue;
    }
    // A write over both ADF words finds the same row twice but must send one DREF.
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  }

  // The values as they would stand with the write: the area's bytes, the written ones over them.
  thread_local DataArea merged;
  std::vector<std::string> drefs;
  std::string bad;
  if (refused.empty()) {
    for (const XPlaneDataref* row : rows) {
      // All values of the row are copied, not just the written one, because the dataref needs them
      // together: a write to the ADF extension takes its hundreds and tens from the main word in
      // the area. It also replaces what an earlier call left in `merged`.
      for (const SimValue* v : row->values) {
        if (v == nullptr) continue;
        for (std::uint32_t b = v->offset; b < v->offset + v->width; ++b) {
          merged.bytes[b] = b >= begin && b < end ? write.bytes[b - begin] : area.GetU8(b);
        }
      }
      float value = 0;
      // One invalid value refuses the whole write; DREFs already built for other rows are then
      // never queued.
      if (!XPlaneValueOf(*row, merged, value)) {
        bad = row->values[0]->name;
        break;
      }
      drefs.push_back(DrefRequest(value, row->path));
    }
  }
  std::lock_guard<std::mutex> lock(writes_mutex_);
  if (!refused.empty() || !bad.empty()) {
    const std::string& name = refused.empty() ? bad : refused;
    // Each value's refusal is noted once in the feed's life, so a display that keeps trying does
    // not fill the log. The note waits for Update to say it.
    if (refused_values_.insert(name).second) {
      char at[16];
      std::snprintf(at, sizeof at, "0x%04X", static_cast<unsigned>(write.offset));
      write_notes_.push_back(
          "refused a display's write at " + std::string(at) + " (" + name + "): " +
          (refused.empty() ? "not a valid value" : "X-Plane does not take it from the cockpit"));
    }
    return WriteVerdict::kRefused;
  }
  // Tested after the values, so an invalid write is reported as such even before X-Plane is found.
  if (!has_target_) {
    if (refused_values_.insert("").second) {
      write_notes_.push_back("refused a display's write: no X-Plane found yet");
    }
    return WriteVerdict::kRefused;
  }
  for (std::string& d : drefs) drefs_.push_back(std::move(d));
  return WriteVerdict::kTaken;
}

// Returns null with `error` set when a setting is out of range, the host does not resolve or a
// socket cannot be opened.
std::unique_ptr<ValueSource> MakeXPlaneFeed(const XPlaneConfig& config, UdpSenderCheck accept,
                                            std::string& error) {
  // True means bad, so the chain below stops at the first bad port and `error` names that one. In
  // a search the X-Plane port is not checked, as the beacon supplies it; local port 0 lets the
  // system choose.
  auto bad_port = [&](int port, int low, const char* what) {
    if (port >= low && port <= 65535) return false;
    error = std::string(what) + " must be " + std::to_string(low) + " to 65535, not " +
            std::to_string(port);
    return true;
  };
  if ((!config.find && bad_port(config.port, 1, "X-Plane's port")) ||
      bad_port(config.local_port, 0, "--xplane-port") ||
      bad_port(config.beacon_port, 1, "the beacon's port")) {
    return nullptr;
  }
  if (config.rate_hz < 1 || config.rate_hz > 100) {
    error = "--xplane-rate must be 1 to 100 a second, not " + std::to_string(config.rate_hz);
    return nullptr;
  }
  // The copy gets the numeric host address, which Update compares with the numeric address of each
  // sender.
  XPlaneConfig c = config;
  std::string bind = "0.0.0.0";
  if (!c.find) {
    if (!ResolveUdpHost(config.host, c.host, error)) return nullptr;
    // X-Plane on this PC: our port need not be open to the network.
    if (c.host == "127.0.0.1") bind = "127.0.0.1";
    if (c.host.find(':') != std::string::npos) bind = c.host == "::1" ? "::1" : "::";
  }
  auto socket = MakePlatformUdpReceiver();
  if (!socket->Open(bind, c.local_port, error)) return nullptr;
  XPlaneFeed::Log log = [](const std::string& text) {
    std::fprintf(stderr, "zerafinSIM: %s\n", text.c_str());
    std::fflush(stderr);
  };
  std::unique_ptr<UdpReceiver> beacon;
  if (c.find) {
    beacon = OpenSharedUdpReceiver("0.0.0.0", c.beacon_port, error);
    if (!beacon) return nullptr;
    // Without a multicast route the beacon is not heard from other PCs; say so and go on
    // (a beacon sent straight to the port still is).
    if (!beacon->JoinMulticast(kXPlaneBeaconGroup, error)) log("X-Plane's beacon: " + error);
    // A failed join has been logged and is not fatal, so its text must not reach the caller as an
    // error.
    error.clear();
  }
  // Asks the socket for the port, since the configured one may be 0.
  log("asking X-Plane from UDP port " + std::to_string(socket->LocalPort()));
  return std::make_unique<XPlaneFeed>(c, std::move(socket), std::move(beacon), log,
                                      std::move(accept));
}
