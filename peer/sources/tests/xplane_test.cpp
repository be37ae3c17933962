#include "peer/sources/xplane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>

#include "peer/sources/encodings.h"

namespace {

using namespace sim_values;

std::string Pairs(std::initializer_list<std::pair<std::int32_t, float>> pairs) {
  std::string out("RREF,", 5);
  for (const auto& [index, value] : pairs) {
    out.append(reinterpret_cast<const char*>(&index), 4);
    out.append(reinterpret_cast<const char*>(&value), 4);
  }
  return out;
}

std::int32_t Index(const char* path_end) {
  for (std::size_t i = 0; i < kXPlaneDatarefs.size(); ++i) {
    const std::string path = kXPlaneDatarefs[i].path;
    if (path.size() >= std::strlen(path_end) &&
        path.compare(path.size() - std::strlen(path_end), std::string::npos, path_end) == 0) {
      return static_cast<std::int32_t>(i);
    }
  }
  ADD_FAILURE() << "no dataref " << path_end;
  return -1;
}

TEST(XPlaneProtocol, RequestsAreLaidOutAsXPlaneReadsThem) {
  const std::string rref = RrefRequest(30, 7, "sim/cockpit2/radios/actuators/com1_frequency_hz");
  ASSERT_EQ(rref.size(), kRrefRequestBytes);
  EXPECT_EQ(rref.substr(0, 5), std::string("RREF\0", 5));
  EXPECT_EQ(rref.substr(5, 8), std::string("\x1E\0\0\0\x07\0\0\0", 8));
  EXPECT_EQ(rref.substr(13, 47), "sim/cockpit2/radios/actuators/com1_frequency_hz");
  EXPECT_EQ(rref.find_first_not_of('\0', 13 + 47), std::string::npos);

  const std::string dref = DrefRequest(11925.0f, "sim/cockpit2/radios/actuators/com1_frequency_hz");
  ASSERT_EQ(dref.size(), kDrefRequestBytes);
  EXPECT_EQ(dref.substr(0, 5), std::string("DREF\0", 5));
  float v;
  std::memcpy(&v, dref.data() + 5, 4);
  EXPECT_EQ(v, 11925.0f);
  EXPECT_EQ(dref.substr(9, 47), "sim/cockpit2/radios/actuators/com1_frequency_hz");
  // A path too long for its field is cut and still ends in a zero.
  EXPECT_EQ(RrefRequest(1, 1, std::string(600, 'x'))[412], '\0');
}

TEST(XPlaneProtocol, ParsesAnswersAndRejectsAnythingElse) {
  std::vector<RrefValue> values;
  std::string error;
  ASSERT_TRUE(ParseRrefReply(Pairs({{3, 1.5f}, {-2, 7.0f}}), values, error)) << error;
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].index, 3);
  EXPECT_EQ(values[0].value, 1.5f);
  EXPECT_EQ(values[1].index, -2);

  struct Case {
    std::string packet;
    const char* says;
  } cases[] = {
      {"", "0 bytes is too short"},
      {"RRE", "too short"},
      {std::string("RREF,", 5), "holds no value"},
      {Pairs({{1, 2.0f}}) + "xyz", "16 bytes is not whole pairs"},
      {"DATA*" + std::string(36, '\0'), "not an RREF answer: \"DATA\""},
      {"\x01\x02\x03\x04\x05", "not an RREF answer: \"????\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_FALSE(ParseRrefReply(c.packet, values, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }

  XPlaneBeacon b;
  std::string beacon("BECN\0\x01\x02", 7);
  const std::int32_t host = 1, version = 120100;
  const std::uint32_t role = 1;
  beacon.append(reinterpret_cast<const char*>(&host), 4);
  beacon.append(reinterpret_cast<const char*>(&version), 4);
  beacon.append(reinterpret_cast<const char*>(&role), 4);
  beacon.append("\x68\xBF", 2);  // 49000
  beacon += std::string("SIMPC") + std::string(495, '\0') + std::string(2, '\0');
  ASSERT_TRUE(ParseXPlaneBeacon(beacon, b, error)) << error;
  EXPECT_EQ(b.port, 49000);
  EXPECT_EQ(b.version, 120100);
  EXPECT_EQ(b.role, 1u);
  EXPECT_EQ(b.computer_name, "SIMPC");
  EXPECT_FALSE(ParseXPlaneBeacon(beacon.substr(0, 20), b, error));
  std::string v2 = beacon;
  v2[5] = 2;
  EXPECT_FALSE(ParseXPlaneBeacon(v2, b, error));
  EXPECT_FALSE(ParseXPlaneBeacon("BECX" + beacon.substr(4), b, error));
}

// Every dataref lands in its offsets in the encodings the displays read; a value with no form
// there (not a number, a radio outside its band, a squawk with an 8) writes nothing.
TEST(XPlaneProtocol, ValuesArriveWithTheirEncodings) {
  struct Case {
    const char* dataref;
    float value;
    std::uint32_t offset;
    int width;
    std::uint64_t bytes;
  } cases[] = {
      {"airspeed_kts_pilot", 95.5f, kAirspeed.offset, 4, 12224},
      {"altitude_ft_pilot", 3280.84f, kAltitude.offset, 4, 1000},
      {"vvi_fpm_pilot", 590.55f, kVerticalSpeed.offset, 4, 768},  // 3 m/s
      {"heading_vacuum_deg_mag_pilot", 90.0f, kHeading.offset, 4, 0x40000000},
      {"heading_vacuum_deg_mag_pilot", 90.0f, kAdfCard.offset, 2, 90},
      {"pitch_vacuum_deg_pilot", 90.0f, kPitch.offset, 4, 0xC0000000},   // nose up: negative
      {"roll_vacuum_deg_pilot", -90.0f, kBank.offset, 4, 0x40000000},    // left: positive
      {"com1_frequency_hz", 11805.0f, kCom1.offset, 2, 0x1805},
      {"com2_frequency_hz", 12150.0f, kCom2.offset, 2, 0x2150},
      {"nav1_frequency_hz", 11030.0f, kNav1.offset, 2, 0x1030},
      {"nav2_frequency_hz", 11795.0f, kNav2.offset, 2, 0x1795},
      {"adf1_frequency_hz", 1234.0f, kAdfMain.offset, 2, 0x0234},
      {"adf1_frequency_hz", 1234.0f, kAdfExtension.offset, 2, 0x0100},
      {"transponder_code", 4521.0f, kTransponder.offset, 2, 0x4521},
      {"nav1_obs_deg_mag_pilot", 271.6f, kNav1Course.offset, 2, 272},
      {"nav2_obs_deg_mag_pilot", -10.0f, kNav2Course.offset, 2, 350},
      {"nav1_hdef_dots_pilot", 2.5f, kNav1Deviation.offset, 1, 127},     // full right
      {"nav2_hdef_dots_pilot", -5.0f, kNav2Deviation.offset, 1, 0x81},   // beyond full left
      {"nav1_vdef_dots_pilot", 1.25f, kNav1Glideslope.offset, 1, 0xC0},  // needle up: -64
      {"adf1_relative_bearing_deg", 90.0f, kAdfBearing.offset, 2, 0x4000},
      {"adf1_relative_bearing_deg", 90.0f, kAdfBearingCopy.offset, 2, 0x4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataref) + " " + std::to_string(c.value));
    DataArea area;
    ASSERT_TRUE(ApplyXPlaneValue(kXPlaneDatarefs[Index(c.dataref)], c.value, area));
    EXPECT_EQ(area.Get(c.offset, c.width), c.bytes);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<const char*, float> no_form[] = {
      {"airspeed_kts_pilot", nan}, {"altitude_ft_pilot", inf}, {"com1_frequency_hz", 0.0f},
      {"com2_frequency_hz", 9000.0f}, {"transponder_code", 1284.0f}, {"transponder_code", 12.5f},
      {"adf1_frequency_hz", -inf}, {"nav1_hdef_dots_pilot", nan},
  };
  for (const auto& [dataref, value] : no_form) {
    SCOPED_TRACE(std::string(dataref) + " " + std::to_string(value));
    DataArea area;
    EXPECT_FALSE(ApplyXPlaneValue(kXPlaneDatarefs[Index(dataref)], value, area));
    EXPECT_EQ(area.bytes, DataArea().bytes);
  }
}

// docs/xplane.md shows the table the feed asks for.
TEST(XPlaneProtocol, TheDocumentListsEveryDataref) {
  std::ifstream in(std::string(ZERAFIN_SOURCE_DIR) + "/docs/xplane.md");
  ASSERT_TRUE(in) << "docs/xplane.md";
  std::stringstream doc;
  doc << in.rdbuf();
  for (const XPlaneDataref& d : kXPlaneDatarefs) {
    EXPECT_NE(doc.str().find(std::string("`") + d.path + "`"), std::string::npos) << d.path;
  }
}

// A socket that records what is sent and hands over scripted datagrams.
class FakeSocket : public UdpReceiver {
 public:
  struct Sent {
    std::string address;
    int port;
    std::string data;
  };
  std::deque<std::pair<UdpSender, std::string>> incoming;
  std::vector<Sent> sent;
  bool Open(const std::string&, int, std::string&) override { return true; }
  Result Receive(std::string& packet, UdpSender& sender, std::string&) override {
    if (incoming.empty()) return Result::kNone;
    sender = incoming.front().first;
    packet = incoming.front().second;
    incoming.pop_front();
    return Result::kPacket;
  }
  bool SendTo(const std::string& address, int port, const std::string& data, std::string&) override {
    sent.push_back({address, port, data});
    return true;
  }
  // The RREFs sent since the last call, as (frequency, index) pairs.
  std::vector<std::pair<int, int>> TakeRrefs() {
    std::vector<std::pair<int, int>> out;
    for (const Sent& s : sent) {
      if (s.data.compare(0, 4, "RREF") != 0) continue;
      std::int32_t f, i;
      std::memcpy(&f, s.data.data() + 5, 4);
      std::memcpy(&i, s.data.data() + 9, 4);
      out.emplace_back(f, i);
    }
    sent.clear();
    return out;
  }
};

const UdpSender kXPlane{"127.0.0.1", 49000};

struct FeedFixture {
  FakeSocket* socket = nullptr;
  FakeSocket* beacon = nullptr;
  std::vector<std::string> log, asked;
  std::unique_ptr<XPlaneFeed> feed;
  DataArea area;
  std::string error;

  explicit FeedFixture(XPlaneConfig config = {}) {
    auto s = std::make_unique<FakeSocket>();
    socket = s.get();
    std::unique_ptr<FakeSocket> b;
    if (config.find) {
      b = std::make_unique<FakeSocket>();
      beacon = b.get();
    }
    feed = std::make_unique<XPlaneFeed>(
        config, std::move(s), std::move(b), [this](const std::string& m) { log.push_back(m); },
        [this](const std::string& address, int) {
          asked.push_back(address);
          return address == "127.0.0.1";
        });
  }
  void Step(double t) { ASSERT_TRUE(feed->Update(t, area, error)) << error; }
  bool NoData(const SimValue& v) const { return (*feed->NoData())[v.offset]; }
  bool AllNoData() const {
    for (const SimValue& v : kAll) {
      if (!NoData(v)) return false;
    }
    return true;
  }
};

std::vector<std::pair<int, int>> AllAt(int frequency) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < static_cast<int>(kXPlaneDatarefs.size()); ++i) out.emplace_back(frequency, i);
  return out;
}

// The life of the feed against X-Plane: asked at start and again once a second while silent,
// live from the first answer, no data again after a second without one, and asked to stop at
// the end. Each change is said once.
TEST(XPlaneFeed, AsksAgainWhileSilentAndHasNoDataUntilItHears) {
  FeedFixture f;
  f.Step(0.0);
  EXPECT_EQ(f.socket->TakeRrefs(), AllAt(30));
  EXPECT_EQ(f.socket->sent.size(), 0u);
  EXPECT_TRUE(f.AllNoData());
  f.Step(0.5);
  f.Step(0.99);
  EXPECT_TRUE(f.socket->TakeRrefs().empty());
  f.Step(1.0);
  EXPECT_EQ(f.socket->TakeRrefs(), AllAt(30));

  f.socket->incoming.push_back({kXPlane, Pairs({{Index("airspeed_kts_pilot"), 95.5f},
                                                {Index("com1_frequency_hz"), 11805.0f},
                                                {99, 1.0f}})});
  f.Step(1.2);
  EXPECT_EQ(f.area.GetU32(kAirspeed.offset), 95.5 * 128);
  EXPECT_EQ(f.area.GetU16(kCom1.offset), 0x1805);
  EXPECT_FALSE(f.NoData(kAirspeed));
  EXPECT_FALSE(f.NoData(kCom1));
  EXPECT_TRUE(f.NoData(kCom2));         // not sent yet
  EXPECT_TRUE(f.NoData(kCom1Standby));  // never asked for
  f.Step(2.19);
  EXPECT_TRUE(f.socket->TakeRrefs().empty());  // live: no asking
  EXPECT_FALSE(f.NoData(kAirspeed));

  // A value that comes as not a number has no data; the next good one has.
  f.socket->incoming.push_back(
      {kXPlane, Pairs({{Index("airspeed_kts_pilot"), std::numeric_limits<float>::quiet_NaN()}})});
  f.Step(2.2);
  EXPECT_TRUE(f.NoData(kAirspeed));
  EXPECT_FALSE(f.NoData(kCom1));
  EXPECT_EQ(f.area.GetU32(kAirspeed.offset), 95.5 * 128);  // not applied

  // X-Plane restarted: silence, no data, asked again once a second until it answers.
  f.Step(3.19);
  EXPECT_FALSE(f.AllNoData());
  f.Step(3.2);
  EXPECT_TRUE(f.AllNoData());
  EXPECT_EQ(f.socket->TakeRrefs(), AllAt(30));
  f.Step(3.7);
  EXPECT_TRUE(f.socket->TakeRrefs().empty());
  f.Step(4.2);
  EXPECT_EQ(f.socket->TakeRrefs(), AllAt(30));
  f.socket->incoming.push_back({kXPlane, Pairs({{Index("com1_frequency_hz"), 12150.0f}})});
  f.Step(4.3);
  EXPECT_EQ(f.area.GetU16(kCom1.offset), 0x2150);
  EXPECT_FALSE(f.NoData(kCom1));
  EXPECT_TRUE(f.NoData(kAirspeed));  // nothing since it came back

  EXPECT_EQ(f.log, (std::vector<std::string>{"waiting for X-Plane at 127.0.0.1:49000",
                                             "X-Plane is sending",
                                             "no packets from X-Plane for 1 s",
                                             "X-Plane is sending"}));
  std::vector<std::pair<int, int>> stops;
  // At its end the feed asks X-Plane to stop every value (seen through a socket that outlives
  // the feed's own copy of the records).
  struct Watch : UdpReceiver {
    std::vector<std::pair<int, int>>* out;
    bool Open(const std::string&, int, std::string&) override { return true; }
    Result Receive(std::string&, UdpSender&, std::string&) override { return Result::kNone; }
    bool SendTo(const std::string&, int, const std::string& data, std::string&) override {
      std::int32_t fr, i;
      std::memcpy(&fr, data.data() + 5, 4);
      std::memcpy(&i, data.data() + 9, 4);
      out->emplace_back(fr, i);
      return true;
    }
  };
  auto watch = std::make_unique<Watch>();
  watch->out = &stops;
  {
    XPlaneFeed feed(XPlaneConfig{}, std::move(watch), nullptr, nullptr, nullptr);
    DataArea area;
    std::string error;
    ASSERT_TRUE(feed.Update(0.0, area, error));
    stops.clear();
  }
  EXPECT_EQ(stops, AllAt(0));
}

// Bad packets and strangers change nothing: a packet that is not whole pairs, another message,
// an index never asked for, and a good answer from outside --allow. Rejections are reported at
// most once a second, with the count.
TEST(XPlaneFeed, BadPacketsAndForeignSendersChangeNothing) {
  FeedFixture f;
  f.Step(0.0);
  const DataArea before = f.area;
  f.socket->incoming = {
      {kXPlane, Pairs({{Index("airspeed_kts_pilot"), 95.5f}}) + "x"},
      {kXPlane, "DATA*1234"},
      {kXPlane, Pairs({{18, 1.0f}, {-1, 2.0f}})},
      {UdpSender{"192.168.1.66", 49000}, Pairs({{Index("airspeed_kts_pilot"), 95.5f}})},
  };
  f.Step(0.1);
  EXPECT_EQ(f.area.bytes, before.bytes);
  EXPECT_TRUE(f.AllNoData());
  EXPECT_EQ(f.feed->rejected(), 2);
  EXPECT_EQ(f.feed->refused(), 1);
  EXPECT_EQ(f.asked, (std::vector<std::string>{"192.168.1.66"}));  // X-Plane's own is not asked
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_NE(f.log[1].find("X-Plane packet rejected: not an RREF answer: \"DATA\" (2 rejected"),
            std::string::npos)
      << f.log[1];
  for (int i = 0; i < 5; ++i) {
    f.socket->incoming.push_back({kXPlane, "RREF"});
    f.Step(0.2 + 0.1 * i);
  }
  EXPECT_EQ(f.log.size(), 2u);
  f.Step(1.1);
  ASSERT_EQ(f.log.size(), 3u);
  EXPECT_NE(f.log[2].find("(5 rejected since the last report)"), std::string::npos) << f.log[2];
}

AreaWrite Write(const SimValue& v, std::vector<std::uint8_t>& bytes) {
  return AreaWrite{v.offset, bytes.data(), static_cast<std::uint32_t>(bytes.size())};
}

// A display's write to a radio or a course goes to X-Plane as a DREF and leaves the area to
// X-Plane's answer; a write to X-Plane's own readings, or with bytes that are no value, is
// refused and said once; a write elsewhere goes into the area.
TEST(XPlaneFeed, WritesBecomeDrefs) {
  FeedFixture f;
  f.Step(0.0);
  f.socket->sent.clear();
  f.area.SetU16(kAdfMain.offset, 0x0350);
  f.area.SetU16(kAdfExtension.offset, 0x0000);

  struct Case {
    const SimValue* value;
    std::vector<std::uint8_t> bytes;
    WriteVerdict verdict;
    const char* dataref;  // of the DREF, if any
    float sent;
  } cases[] = {
      {&kCom1, {0x25, 0x19}, WriteVerdict::kTaken, "com1_frequency_hz", 11925},
      {&kNav2, {0x95, 0x17}, WriteVerdict::kTaken, "nav2_frequency_hz", 11795},
      {&kTransponder, {0x00, 0x77}, WriteVerdict::kTaken, "transponder_code", 7700},
      {&kNav1Course, {0x0E, 0x01}, WriteVerdict::kTaken, "nav1_obs_deg_mag_pilot", 270},
      {&kAdfExtension, {0x05, 0x01}, WriteVerdict::kTaken, "adf1_frequency_hz", 1350},
      {&kAirspeed, {0, 0, 1, 0}, WriteVerdict::kRefused, nullptr, 0},
      {&kAirspeed, {0, 0, 2, 0}, WriteVerdict::kRefused, nullptr, 0},
      {&kCom1Standby, {0x00, 0x20}, WriteVerdict::kRefused, nullptr, 0},
      {&kCom2, {0x5A, 0x19}, WriteVerdict::kRefused, nullptr, 0},  // not BCD
      {&kNav2Course, {0x68, 0x01}, WriteVerdict::kRefused, nullptr, 0},  // 360
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.value->name);
    EXPECT_EQ(f.feed->OnAreaWrite(Write(*c.value, c.bytes), f.area), c.verdict);
    f.Step(0.1);
    if (c.dataref == nullptr) {
      EXPECT_TRUE(f.socket->sent.empty());
      continue;
    }
    ASSERT_EQ(f.socket->sent.size(), 1u);
    const FakeSocket::Sent& s = f.socket->sent[0];
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_EQ(s.port, 49000);
    EXPECT_EQ(s.data, DrefRequest(c.sent, kXPlaneDatarefs[Index(c.dataref)].path));
    f.socket->sent.clear();
  }
  std::vector<std::uint8_t> elsewhere = {1, 2};
  EXPECT_EQ(f.feed->OnAreaWrite(AreaWrite{0x0700, elsewhere.data(), 2}, f.area), WriteVerdict::kApply);
  // The area is X-Plane's to change: nothing written here reached it.
  EXPECT_EQ(f.area.GetU16(kCom1.offset), 0);
  std::vector<std::string> refusals;
  for (const std::string& line : f.log) {
    if (line.find("refused") != std::string::npos) refusals.push_back(line);
  }
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "refused a display's write at 0x02BC (airspeed): X-Plane does not take it from the cockpit",
                          "refused a display's write at 0x311E (com1-standby): X-Plane does not take it from the cockpit",
                          "refused a display's write at 0x3118 (com2): not a valid value",
                          "refused a display's write at 0x0C5E (nav2-course): not a valid value",
                      }));
}

// --xplane auto: the first X-Plane beacon from inside --allow (not Plane Maker, not an external
// visual) names the X-Plane to ask; until then nothing is asked and writes are refused.
TEST(XPlaneFeed, AutoTakesTheFirstXPlaneItHears) {
  XPlaneConfig config;
  config.find = true;
  config.host.clear();
  FeedFixture f(config);
  auto beacon = [](std::int32_t host, std::uint32_t role, std::uint16_t port, const char* name) {
    std::string b("BECN\0\x01\x01", 7);
    const std::int32_t version = 114000;
    b.append(reinterpret_cast<const char*>(&host), 4);
    b.append(reinterpret_cast<const char*>(&version), 4);
    b.append(reinterpret_cast<const char*>(&role), 4);
    b.append(reinterpret_cast<const char*>(&port), 2);
    b += name;
    b.append(500 - std::strlen(name), '\0');
    return b;
  };
  f.Step(0.0);
  EXPECT_EQ(f.log, (std::vector<std::string>{"listening for X-Plane's beacon on 239.255.1.1:49707"}));
  std::vector<std::uint8_t> com = {0x25, 0x19};
  EXPECT_EQ(f.feed->OnAreaWrite(Write(kCom1, com), f.area), WriteVerdict::kRefused);
  f.beacon->incoming = {
      {UdpSender{"192.168.1.9", 49707}, beacon(1, 1, 49000, "FAR")},  // outside --allow
      {UdpSender{"127.0.0.1", 49707}, beacon(2, 1, 49001, "PM")},     // Plane Maker
      {UdpSender{"127.0.0.1", 49707}, beacon(1, 2, 49002, "VISUAL")},  // an external visual
      {UdpSender{"127.0.0.1", 49707}, "BECN"},
  };
  f.Step(0.5);
  f.Step(1.5);
  EXPECT_TRUE(f.socket->sent.empty());
  EXPECT_EQ(f.feed->Target(), "");
  f.beacon->incoming = {{UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49010, "SIMPC")},
                        {UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49020, "OTHER")}};
  f.Step(2.0);
  EXPECT_EQ(f.feed->Target(), "127.0.0.1:49010");
  ASSERT_EQ(f.socket->sent.size(), kXPlaneDatarefs.size());
  EXPECT_EQ(f.socket->sent[0].port, 49010);
  EXPECT_EQ(f.log.back(), "waiting for X-Plane at 127.0.0.1:49010");
  EXPECT_NE(f.log[f.log.size() - 2].find("found X-Plane 114000 on \"SIMPC\" at 127.0.0.1:49010"),
            std::string::npos);
  f.socket->sent.clear();
  EXPECT_EQ(f.feed->OnAreaWrite(Write(kCom1, com), f.area), WriteVerdict::kTaken);

  // SIMPC's X-Plane answers, then goes silent and comes back on another port: followed. Another
  // computer's X-Plane is not taken meanwhile.
  f.socket->incoming.push_back({UdpSender{"127.0.0.1", 49010}, Pairs({{0, 90.0f}})});
  f.Step(2.1);
  f.beacon->incoming = {{UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49020, "OTHER")},
                        {UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49030, "SIMPC")}};
  f.Step(2.5);  // still live: a beacon changes nothing
  EXPECT_EQ(f.feed->Target(), "127.0.0.1:49010");
  f.Step(3.2);  // silent
  f.beacon->incoming = {{UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49020, "OTHER")}};
  f.Step(3.3);
  EXPECT_EQ(f.feed->Target(), "127.0.0.1:49010");
  f.socket->sent.clear();
  f.beacon->incoming = {{UdpSender{"127.0.0.1", 49707}, beacon(1, 1, 49030, "SIMPC")}};
  f.Step(3.4);
  EXPECT_EQ(f.feed->Target(), "127.0.0.1:49030");
  ASSERT_EQ(f.socket->sent.size(), 2 * kXPlaneDatarefs.size());  // stop the old, ask the new
  EXPECT_EQ(f.socket->sent.front().port, 49010);
  EXPECT_EQ(f.socket->sent.back().port, 49030);
}

}  // namespace
