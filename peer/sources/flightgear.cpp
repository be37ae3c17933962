#include "peer/sources/flightgear.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "link/sim_values.h"
#include "peer/sources/encodings.h"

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

constexpr double kFeet = 0.3048;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 24)) {
    out += (c >= 32 && c < 127) ? c : '?';
  }
  if (s.size() > 24) out += "...";
  return out;
}

}  // namespace

bool ParseFlightGearPacket(std::string_view packet, FlightGearSample& out, std::string& error) {
  if (packet.size() > kMaxFlightGearPacketBytes) {
    error = "packet of " + std::to_string(packet.size()) + " bytes is too long";
    return false;
  }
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
    std::string_view text = Trim(
        packet.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (field >= kFlightGearFieldCount) {
      error = "packet has more than " + std::to_string(kFlightGearFieldCount) + " fields";
      return false;
    }
    double v = 0;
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
    for (std::uint32_t i = 0; i < v.width; ++i) bits[v.offset + i] = true;
  }
  return bits;
}

FlightGearFeed::FlightGearFeed(std::unique_ptr<UdpReceiver> receiver, Log log,
                               double log_interval_s, UdpSenderCheck accept, std::string where)
    : receiver_(std::move(receiver)),
      log_(std::move(log)),
      log_interval_s_(log_interval_s),
      accept_(std::move(accept)),
      where_(std::move(where)) {}

bool FlightGearFeed::Update(double now_s, DataArea& area, std::string& error) {
  error.clear();
  if (!announced_) {
    announced_ = true;
    if (log_) log_("waiting for FlightGear" + (where_.empty() ? "" : " at " + where_));
  }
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
      freshness_.Heard(now_s);
    } else {
      ++rejected_;
      ++unreported_;
      last_rejection_ = why;
    }
  }
  if (have) ApplyFlightGearSample(newest, area);
  if (const FeedFreshness::Change change = freshness_.Check(now_s);
      change != FeedFreshness::Change::kNone && log_) {
    log_(FeedChangeMessage(change, "FlightGear", freshness_.silence_s()));
  }
  if (freshness_.Live()) {
    no_data_.reset();
  } else {
    no_data_ = owned_;
  }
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

std::unique_ptr<ValueSource> MakeFlightGearFeed(const std::string& bind_address, int udp_port,
                                                UdpSenderCheck accept, std::string& error) {
  if (udp_port < 1 || udp_port > 65535) {
    error = "the FlightGear port must be 1 to 65535, not " + std::to_string(udp_port);
    return nullptr;
  }
  auto receiver = MakePlatformUdpReceiver();
  if (!receiver->Open(bind_address, udp_port, error)) return nullptr;
  const bool v6 = bind_address.find(':') != std::string::npos;
  std::string where =
      (v6 ? "[" + bind_address + "]" : bind_address) + ":" + std::to_string(udp_port);
  return std::make_unique<FlightGearFeed>(
      std::move(receiver),
      [](const std::string& text) {
        std::fprintf(stderr, "zerafinSIM: %s\n", text.c_str());
        std::fflush(stderr);
      },
      5.0, std::move(accept), std::move(where));
}
