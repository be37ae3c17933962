/*
 * Turns comma-separated text packets from FlightGear into cockpit values in the data area, and
 * turns a display's writes back into a text line for FlightGear. On each update the feed drains
 * its UDP receiver, parses whole packets, applies just the newest good one, and then sends one
 * input line if a display wrote something since the last. The write hook and the update share the
 * pending bytes and the heard_ flag under one mutex. A written byte is not put into the area here;
 * it shows there after FlightGear reports it in a later packet. The factory opens the receiver
 * before it builds the feed.
 */
#include "peer/sources/flightgear.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "link/sim_values.h"
#include "peer/sources/encodings.h"

// The order must match FlightGearField, because a field's position in the packet is its index both
// here and in the sample. An entry left out would still compile and leave a null pointer at the
// end, which the parser's error message would then read.
const std::array<const char*, kFlightGearFieldCount> kFlightGearProperties = {
    "/orientation/heading-deg",
    "/orientation/heading-magnetic-deg",
    "/orientation/pitch-deg",
    "/orientation/roll-deg",
    "/position/altitude-ft",
    "/velocities/airspeed-kt",
    "/velocities/vertical-speed-fps",
    "/instrumentation/comm[0]/frequencies/selected-mhz",
    "/instrumentation/comm[0]/frequencies/standby-mhz",
    "/instrumentation/comm[1]/frequencies/selected-mhz",
    "/instrumentation/nav[0]/frequencies/selected-mhz",
    "/instrumentation/nav[1]/frequencies/selected-mhz",
    "/instrumentation/nav[0]/radials/selected-deg",
    "/instrumentation/nav[1]/radials/selected-deg",
    "/instrumentation/nav[0]/heading-needle-deflection-norm",
    "/instrumentation/nav[1]/heading-needle-deflection-norm",
    "/instrumentation/nav[0]/gs-needle-deflection-norm",
    "/instrumentation/adf/frequencies/selected-khz",
    "/instrumentation/adf/indicated-bearing-deg",
    "/instrumentation/transponder/id-code",
};

namespace {

// Metres in a foot; it also turns feet per second into metres per second.
constexpr double kFeet = 0.3048;

// The result is a view into the caller's buffer, so it lives no longer than the packet does. Line
// ends are not blanks here; the parser deals with them first.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Makes packet text fit for a log line: bytes outside printable ASCII become '?', so no control
// code gets through, and text beyond 24 characters is cut and marked with "...".
std::string Shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 24)) {
    out += (c >= 32 && c < 127) ? c : '?';
  }
  if (s.size() > 24) out += "...";
  return out;
}

}  // namespace

// Fields are stored as they are read, so a failure at field 5 has already overwritten the first
// four. Callers that want to keep a good sample must parse into another variable, as Update does.
bool ParseFlightGearPacket(std::string_view packet, FlightGearSample& out, std::string& error) {
  if (packet.size() > kMaxFlightGearPacketBytes) {
    error = "packet of " + std::to_string(packet.size()) + " bytes is too long";
    return false;
  }
  // The newline goes before the carriage return because "\r\n" is taken off from the back. At most
  // one line end is removed, so a "\r" or "\n" that remains means a second line.
  if (!packet.empty() && packet.back() == '\n') packet.remove_suffix(1);
  if (!packet.empty() && packet.back() == '\r') packet.remove_suffix(1);
  if (packet.find_first_of("\r\n") != std::string_view::npos) {
    error = "packet holds more than one line";
    return false;
  }
  std::size_t field = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = packet.find(',', pos);
    // The last field has no comma after it and runs to the end of the packet. An empty packet
    // still makes one pass and fails as an empty field 1.
    std::string_view text = Trim(
        packet.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // Checked before `field` indexes the sample or the property names: a 21st field arrives with
    // field equal to 20, one past the end of both.
    if (field >= kFlightGearFieldCount) {
      error = "packet has more than " + std::to_string(kFlightGearFieldCount) + " fields";
      return false;
    }
    double v = 0;
    // from_chars ignores the locale, so the decimal point is a dot on every machine. It does not
    // skip leading blanks, hence the Trim, and it stops quietly at the first odd character, hence
    // the test of `end`: "12abc" is refused. It also reads "nan" and "inf", which isfinite turns
    // away.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(v)) {
      error = "field " + std::to_string(field + 1) + " (" + kFlightGearProperties[field] +
              ") is not a number: \"" + Shown(text) + "\"";
      return false;
    }
    out[field++] = v;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  if (field != kFlightGearFieldCount) {
    error = "packet has " + std::to_string(field) + " fields, expected " +
            std::to_string(kFlightGearFieldCount);
    return false;
  }
  return true;
}

// The area's writers get metres and metres per second: 1000 ft is passed on as 304.8 and 10 ft/s
// as 3.048. The other fields go on in the units FlightGear sends.
void ApplyFlightGearSample(const FlightGearSample& s, DataArea& area) {
  WriteHeading(s[kFgHeading], area);
  WritePitch(s[kFgPitch], area);
  WriteBank(s[kFgRoll], area);
  WriteAltitude(s[kFgAltitude] * kFeet, area);
  WriteAirspeed(s[kFgAirspeed], area);
  WriteVerticalSpeed(s[kFgVerticalSpeed] * kFeet, area);

  EncodeRadioMhz(s[kFgCom1], sim_values::kCom1, area);
  EncodeRadioMhz(s[kFgCom1Standby], sim_values::kCom1Standby, area);
  EncodeRadioMhz(s[kFgCom2], sim_values::kCom2, area);
  EncodeRadioMhz(s[kFgNav1], sim_values::kNav1, area);
  EncodeRadioMhz(s[kFgNav2], sim_values::kNav2, area);
  EncodeAdfKhz(s[kFgAdfFrequency], area);
  double squawk = s[kFgSquawk];
  // The code arrives as a double. The range is tested before the cast, since converting a double
  // that does not fit an int is undefined. A value such as 1200.5 or -1 leaves the transponder's
  // bytes as they were.
  if (squawk == std::floor(squawk) && squawk >= 0 && squawk <= 7777) {
    EncodeTransponder(static_cast<int>(squawk), area);
  }

  WriteDegrees16(sim_values::kNav1Course, s[kFgNav1Radial], area);
  WriteDegrees16(sim_values::kNav2Course, s[kFgNav2Radial], area);
  WriteDeviation(sim_values::kNav1Deviation, s[kFgNav1Deflection], area);
  WriteDeviation(sim_values::kNav2Deviation, s[kFgNav2Deflection], area);
  // FlightGear's needle goes up when the aircraft is below the path; the byte counts down.
  WriteDeviation(sim_values::kNav1Glideslope, -s[kFgGlideslope], area);
  WriteAdfBearing(s[kFgAdfBearing], area);
  // The card is kept turned to the magnetic heading, so the needle reads magnetic bearings.
  WriteDegrees16(sim_values::kAdfCard, s[kFgHeadingMagnetic], area);
}

AreaBits FlightGearBytes() {
  // Every value of the catalogue: the packet carries them all.
  AreaBits bits;
  for (const SimValue& v : sim_values::kAll) {
    // Marks each byte of a value, not just its first: a value of width 2 at offset o sets bits o
    // and o + 1.
    for (std::uint32_t i = 0; i < v.width; ++i) bits[v.offset + i] = true;
  }
  return bits;
}

// This order is shared with FlightGearInput, kInputValues and the format in FlightGearInputLine; a
// change to one needs the same change in the others.
const std::array<const char*, kFlightGearInputCount> kFlightGearInputProperties = {
    "/instrumentation/comm[0]/frequencies/selected-mhz",
    "/instrumentation/comm[1]/frequencies/selected-mhz",
    "/instrumentation/nav[0]/frequencies/selected-mhz",
    "/instrumentation/nav[1]/frequencies/selected-mhz",
    "/instrumentation/nav[0]/radials/selected-deg",
    "/instrumentation/nav[1]/radials/selected-deg",
    "/instrumentation/adf/frequencies/selected-khz",
    "/instrumentation/transponder/id-code",
};

namespace {

// The area value behind each input, used to tell which bytes FlightGear takes. The ADF frequency
// is spread over two values; its second one is not in this table, so FlightGearTakes tests it
// apart.
const SimValue* const kInputValues[kFlightGearInputCount] = {
    &sim_values::kCom1,       &sim_values::kCom2,       &sim_values::kNav1,
    &sim_values::kNav2,       &sim_values::kNav1Course, &sim_values::kNav2Course,
    &sim_values::kAdfMain,    &sim_values::kTransponder,
};

// A nibble of 10 to 15 is no decimal digit and counts as 0, so Pair stays within 0 to 99: 0x25
// gives 25 and 0x2F gives 20.
int Nibble(int n) { return n > 9 ? 0 : n; }
int Pair(std::uint8_t b) { return 10 * Nibble(b >> 4) + Nibble(b & 15); }

// A radio's MHz from its BCD bytes: the low pair is the kHz / 10, so a 25 kHz channel that
// ends in 2 or 7 is 5 kHz more.
double RadioMhz(const DataArea& area, const SimValue& v) {
  // High byte 0x18 and low byte 0x27 give low = 27; 27 % 5 is 2, so khz is 275 and the result
  // 118.275. A low byte of 0x30 gives 118.300. The hundreds digit is not in the bytes and is added
  // as 100.
  const int low = Pair(area.GetU8(LowByte(v)));
  const double khz = low * 10 + (low % 5 == 2 ? 5 : 0);
  return 100 + Pair(area.GetU8(HighByte(v))) + khz / 1000.0;
}

}  // namespace

bool FlightGearTakes(std::uint32_t offset) {
  for (const SimValue* v : kInputValues) {
    if (offset >= v->offset && offset < v->offset + v->width) return true;
  }
  // The ADF's thousands and tenths belong to its frequency too.
  return offset >= sim_values::kAdfExtension.offset &&
         offset < sim_values::kAdfExtension.offset + sim_values::kAdfExtension.width;
}

std::string FlightGearInputLine(const DataArea& area) {
  using namespace sim_values;
  const std::uint16_t adf_main = area.GetU16(kAdfMain.offset);
  const std::uint16_t adf_ext = area.GetU16(kAdfExtension.offset);
  // The main word holds hundreds, tens and ones; the extension holds the thousands in its high
  // byte and the tenths in its lowest nibble. Main 0x0345 with extension 0x0105 gives 1000 + 300 +
  // 45 + 0.5 = 1345.5.
  const double adf_khz = Pair(static_cast<std::uint8_t>(adf_ext >> 8)) * 1000 +
                         Nibble((adf_main >> 8) & 15) * 100 +
                         Pair(static_cast<std::uint8_t>(adf_main & 255)) +
                         Nibble(adf_ext & 15) / 10.0;
  const std::uint16_t squawk = area.GetU16(kTransponder.offset);
  // The four digits are read as a decimal number: 0x1200 becomes 1200. The %04d below puts leading
  // zeros back, so 0x0021 is sent as 0021.
  const int code = Pair(static_cast<std::uint8_t>(squawk >> 8)) * 100 +
                   Pair(static_cast<std::uint8_t>(squawk & 255));
  // Large enough for any content, since the decoding bounds each number: radios stay below 200,
  // courses below 360, the ADF below 100000 and the code below 10000.
  char line[256];
  std::snprintf(line, sizeof line, "%.3f,%.3f,%.3f,%.3f,%d,%d,%.1f,%04d\n",
                RadioMhz(area, kCom1), RadioMhz(area, kCom2), RadioMhz(area, kNav1),
                RadioMhz(area, kNav2), area.GetU16(kNav1Course.offset) % 360,
                area.GetU16(kNav2Course.offset) % 360, adf_khz, code);
  return line;
}

// Picks out the bytes FlightGear takes and keeps them for the next update. A write that covers
// both kinds of bytes counts as taken, but only FlightGear's bytes are kept. A second write to the
// same byte before the update replaces the first.
WriteVerdict FlightGearFeed::OnAreaWrite(const AreaWrite& write, const DataArea&) {
  if (!input_) return WriteVerdict::kRefused;
  std::lock_guard<std::mutex> lock(written_mutex_);
  if (!heard_) return WriteVerdict::kRefused;  // nothing of FlightGear's to send with it
  bool taken = false;
  for (std::uint32_t i = 0; i < write.count; ++i) {
    // The sum is made in 64 bits so that an offset near the top of the 32-bit range cannot wrap
    // round to a low, valid one.
    const std::uint64_t at = std::uint64_t{write.offset} + i;
    if (at < kAreaBytes && FlightGearTakes(static_cast<std::uint32_t>(at))) {
      written_[static_cast<std::uint32_t>(at)] = write.bytes[i];
      taken = true;
    }
  }
  return taken ? WriteVerdict::kTaken : WriteVerdict::kRefused;
}

void FlightGearFeed::SendInput(const DataArea& area) {
  std::map<std::uint32_t, std::uint8_t> written;
  {
    // The pending bytes are swapped out under the lock and sent after it is released, so a
    // display's write does not wait for the network.
    std::lock_guard<std::mutex> lock(written_mutex_);
    written.swap(written_);
  }
  if (written.empty()) return;
  // FlightGear sets every input of a line: the others go back as FlightGear last sent them.
  DataArea next = area;
  // A display may have written just one byte of a two-byte value; the other half then comes from
  // the copy.
  for (const auto& [offset, byte] : written) next.SetU8(offset, byte);
  std::string error;
  if (receiver_->SendTo(input_->address, input_->port, FlightGearInputLine(next), error)) {
    ++inputs_sent_;
    // Forgetting the last error after a success lets the same error be logged again if it returns.
    // While it repeats without a success in between, it is logged once.
    last_send_error_.clear();
  } else if (error != last_send_error_ && log_) {
    last_send_error_ = error;
    log_("a display's setting did not reach FlightGear: " + error);
  }
}

// The receiver must already be open, since nothing in the feed opens it. Both `log` and `accept`
// may be empty; they are tested before each call.
FlightGearFeed::FlightGearFeed(std::unique_ptr<UdpReceiver> receiver, Log log,
                               double log_interval_s, UdpSenderCheck accept, std::string where,
                               std::optional<UdpSender> input)
    : receiver_(std::move(receiver)),
      input_(std::move(input)),
      log_(std::move(log)),
      log_interval_s_(log_interval_s),
      accept_(std::move(accept)),
      where_(std::move(where)) {}

// Returns false only when the receiver reports an error; a bad packet is counted and the feed goes
// on. The newest sample is applied before SendInput runs, so the inputs that no display touched go
// back with FlightGear's latest values.
bool FlightGearFeed::Update(double now_s, DataArea& area, std::string& error) {
  error.clear();
  if (!announced_) {
    announced_ = true;
    if (log_) log_("waiting for FlightGear" + (where_.empty() ? "" : " at " + where_));
  }
  // `parsed` is scratch space: a bad packet after a good one spoils it but leaves `newest` whole.
  FlightGearSample newest{}, parsed{};
  bool have = false;
  std::string packet, why;
  UdpSender sender;
  // A bounded drain: a flood of packets cannot keep the peer from serving its clients.
  for (int i = 0; i < 1000; ++i) {
    UdpReceiver::Result r = receiver_->Receive(packet, sender, error);
    if (r == UdpReceiver::Result::kNone) break;
    if (r == UdpReceiver::Result::kError) {
      no_data_ = owned_;  // a feed that has ended has no values
      return false;
    }
    if (accept_ && !accept_(sender.address, sender.port)) {
      ++refused_;
      continue;
    }
    if (ParseFlightGearPacket(packet, parsed, why)) {
      newest = parsed;
      have = true;
      ++accepted_;
      // Only a packet that parsed counts as a sign of life, so a stream of bad ones does not keep
      // the feed live.
      freshness_.Heard(now_s);
    } else {
      ++rejected_;
      ++unreported_;
      last_rejection_ = why;
    }
  }
  if (have) {
    ApplyFlightGearSample(newest, area);
    std::lock_guard<std::mutex> lock(written_mutex_);
    // Set after the sample is in the area: from here on OnAreaWrite may take writes, because an
    // input line can now be filled with FlightGear's own values.
    heard_ = true;
  }
  if (input_) SendInput(area);
  // The check sits in the initializer so that it runs on every update, even without a log.
  if (const FeedFreshness::Change change = freshness_.Check(now_s);
      change != FeedFreshness::Change::kNone && log_) {
    log_(FeedChangeMessage(change, "FlightGear", freshness_.silence_s()));
  }
  if (freshness_.Live()) {
    no_data_.reset();
  } else {
    no_data_ = owned_;
  }
  // The start value of last_log_s_ lets the first rejection through at once. With an interval of 5
  // s, a report at 10 s and 40 more rejections by 15 s make one line at 15 s, with the last reason
  // and the count 40.
  if (unreported_ > 0 && now_s - last_log_s_ >= log_interval_s_) {
    std::string text = "FlightGear packet rejected: " + last_rejection_;
    if (unreported_ > 1)
      text += " (" + std::to_string(unreported_) + " rejected since the last report)";
    if (log_) log_(text);
    last_log_s_ = now_s;
    unreported_ = 0;
  }
  return true;
}

// Returns null with `error` set if the port is out of range, and null if the receiver cannot be
// opened.
std::unique_ptr<ValueSource> MakeFlightGearFeed(const std::string& bind_address, int udp_port,
                                                UdpSenderCheck accept, std::string& error,
                                                const std::string& input_address,
                                                int input_port) {
  if (udp_port < 1 || udp_port > 65535) {
    error = "the FlightGear port must be 1 to 65535, not " + std::to_string(udp_port);
    return nullptr;
  }
  auto receiver = MakePlatformUdpReceiver();
  if (!receiver->Open(bind_address, udp_port, error)) return nullptr;
  // A colon in the address means IPv6; the brackets keep its colons apart from the one before the
  // port.
  const bool v6 = bind_address.find(':') != std::string::npos;
  std::string where =
      (v6 ? "[" + bind_address + "]" : bind_address) + ":" + std::to_string(udp_port);
  // Rejections are logged at most every 5 seconds. An input port of 0 or below leaves the input
  // empty, and the feed then refuses every write.
  return std::make_unique<FlightGearFeed>(
      std::move(receiver),
      [](const std::string& text) {
        std::fprintf(stderr, "zerafinSIM: %s\n", text.c_str());
        std::fflush(stderr);
      },
      5.0, std::move(accept), std::move(where),
      input_port > 0 ? std::optional<UdpSender>(UdpSender{input_address, input_port})
                     : std::nullopt);
}
