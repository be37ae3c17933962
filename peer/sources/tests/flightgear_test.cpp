#include "peer/sources/flightgear.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "peer/sources/encodings.h"
#include "peer/sources/tests/area_offsets.h"

namespace {

// A line in the form FlightGear writes from zerafin.xml: a C172 on a 3-degree ILS, slightly left of
// the localizer and above the glide path, in a gentle right turn.
const char* kApproachPacket =
    "272.504,268.101,-2.512,4.998,1499.8,85.12,-7.250,118.050,121.900,127.250,110.300,114.500,"
    "272.0,200.0,0.2500,-1.0000,-0.5000,350.0,12.50,4521\n";

TEST(FlightGearProtocol, ShippedFileSendsTheFieldsTheParserExpects) {
  std::ifstream in(std::string(ZERAFIN_SOURCE_DIR) + "/peer/sources/flightgear/zerafin.xml");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  // FlightGear's XML parser refuses the whole file for a "--" inside a comment, as the XML
  // rules say, and then sends nothing.
  for (std::size_t open = xml.find("<!--"); open != std::string::npos;
       open = xml.find("<!--", open + 4)) {
    const std::size_t close = xml.find("-->", open + 4);
    ASSERT_NE(close, std::string::npos) << "unclosed comment";
    EXPECT_EQ(xml.substr(open + 4, close - open - 4).find("--"), std::string::npos)
        << "\"--\" inside the comment at " << open;
  }
  EXPECT_NE(xml.find("<var_separator>,</var_separator>"), std::string::npos);
  EXPECT_NE(xml.find("<line_separator>newline</line_separator>"), std::string::npos);
  EXPECT_NE(xml.find("<binary_mode>false</binary_mode>"), std::string::npos);
  const auto nodes_of = [&xml](const std::string& part) {
    const std::size_t begin = xml.find("<" + part + ">"), end = xml.find("</" + part + ">");
    EXPECT_NE(begin, std::string::npos) << part;
    const std::string inside = xml.substr(begin, end - begin);
    std::vector<std::string> nodes;
    std::regex node("<node>([^<]*)</node>");
    for (auto it = std::sregex_iterator(inside.begin(), inside.end(), node);
         it != std::sregex_iterator(); ++it) {
      nodes.push_back((*it)[1]);
    }
    return nodes;
  };
  EXPECT_EQ(nodes_of("output"),
            std::vector<std::string>(kFlightGearProperties.begin(), kFlightGearProperties.end()));
  EXPECT_EQ(nodes_of("input"), std::vector<std::string>(kFlightGearInputProperties.begin(),
                                                        kFlightGearInputProperties.end()));
}


TEST(FlightGearProtocol, MapsARecordedPacketIntoTheOffsets) {
  FlightGearSample s{};
  std::string error;
  ASSERT_TRUE(ParseFlightGearPacket(kApproachPacket, s, error)) << error;
  DataArea area;
  ApplyFlightGearSample(s, area);
  EXPECT_EQ(area.GetU32(offsets::kHeading), EncodeAngle(272.504));
  // FlightGear's pitch is positive nose up and its roll positive right wing down; the area
  // holds nose down and left wing down as positive.
  EXPECT_EQ(area.GetU32(offsets::kPitch), EncodeAngle(2.512));
  EXPECT_EQ(area.GetU32(offsets::kBank), EncodeAngle(-4.998));
  EXPECT_EQ(static_cast<std::int32_t>(area.GetU32(offsets::kAltitude)), 457);  // 1499.8 ft
  EXPECT_EQ(area.GetU32(offsets::kAirspeed), 10895u);                          // 85.12 x 128
  // The packet's -7.250 is in feet per second: times 0.3048 and 256 that is -565.7, rounded to
  // -566.
  EXPECT_EQ(static_cast<std::int32_t>(area.GetU32(offsets::kVerticalSpeed)), -566);
  // Each frequency becomes two bytes without its hundreds digit: 121.900 gives 0x21 and 0x90. The
  // ADF's 350.0 takes four bytes, and code 4521 takes two.
  struct Bcd {
    std::uint32_t offset;
    std::uint8_t value;
  } bcd[] = {{offsets::kCom1High, 0x18},        {offsets::kCom1Low, 0x05},
             {offsets::kCom1StandbyHigh, 0x21}, {offsets::kCom1StandbyLow, 0x90},
             {offsets::kCom2High, 0x27},        {offsets::kCom2Low, 0x25},
             {offsets::kNav1High, 0x10},        {offsets::kNav1Low, 0x30},
             {offsets::kNav2High, 0x14},        {offsets::kNav2Low, 0x50},
             {offsets::kTransponderHigh, 0x45}, {offsets::kTransponderLow, 0x21},
             {offsets::kAdfThousands, 0x00},    {offsets::kAdfHundreds, 0x03},
             {offsets::kAdfTensUnits, 0x50},    {offsets::kAdfTenths, 0x00}};
  for (const Bcd& b : bcd) {
    EXPECT_EQ(area.GetU8(b.offset), b.value) << std::hex << "offset 0x" << b.offset;
  }
  EXPECT_EQ(area.GetU16(offsets::kNav1Course), 272);
  EXPECT_EQ(area.GetU16(offsets::kNav2Course), 200);
  EXPECT_EQ(area.GetU8(offsets::kNav1Deviation), 32);   // needle a quarter to the right
  EXPECT_EQ(area.GetU8(offsets::kNav2Deviation), 129);  // full left: -127
  // The sign is turned round on the way: -0.5000 in the packet becomes +63.5, rounded to 64.
  EXPECT_EQ(area.GetU8(offsets::kNav1Glideslope), 64);  // needle half down: above the path
  EXPECT_EQ(area.GetU16(offsets::kAdfBearing), 2276);   // 12.5 degrees
  // The card comes from the packet's second field, 268.101, and not from the heading of 272.504 in
  // the first.
  EXPECT_EQ(area.GetU16(offsets::kAdfCard), 268);
}

// 20 s of what FlightGear 2020.3 (Debian 12) sent from the shipped zerafin.xml: a C172P left
// to itself 4 nm out on the KSFO 28R ILS, NAV1 109.55 on course 281, NAV2 115.8, ADF 379,
// COM1 118.85, COM2 120.5, transponder 1200, the needles swinging both ways.
TEST(FlightGearProtocol, TakesEveryPacketOfARealFlightGearApproach) {
  std::ifstream in(std::string(ZERAFIN_SOURCE_DIR) +
                   "/peer/sources/tests/flightgear_c172p_approach.packets");
  ASSERT_TRUE(in);
  int packets = 0;
  // Each flag records that a needle was seen on that side at least once in the capture.
  bool left = false, right = false, above = false, below = false;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE("packet " + std::to_string(packets + 1) + ": " + line);
    // A new sample and a new area for each packet keep values of an earlier packet from hiding a
    // field that was not written.
    FlightGearSample s{};
    std::string error;
    ASSERT_TRUE(ParseFlightGearPacket(line, s, error)) << error;
    DataArea area;
    ApplyFlightGearSample(s, area);
    ++packets;
    // The heading changes from packet to packet, so it is compared with the parsed field itself.
    // The radios and the course stay put and are compared with constants.
    EXPECT_EQ(area.GetU32(offsets::kHeading), EncodeAngle(s[0]));
    struct Bcd {
      std::uint32_t offset;
      std::uint8_t value;
    } bcd[] = {{offsets::kCom1High, 0x18},        {offsets::kCom1Low, 0x85},
               {offsets::kCom2High, 0x20},        {offsets::kCom2Low, 0x50},
               {offsets::kNav1High, 0x09},        {offsets::kNav1Low, 0x55},
               {offsets::kNav2High, 0x15},        {offsets::kNav2Low, 0x80},
               {offsets::kTransponderHigh, 0x12}, {offsets::kTransponderLow, 0x00},
               {offsets::kAdfThousands, 0x00},    {offsets::kAdfHundreds, 0x03},
               {offsets::kAdfTensUnits, 0x79},    {offsets::kAdfTenths, 0x00}};
    for (const Bcd& b : bcd) {
      EXPECT_EQ(area.GetU8(b.offset), b.value) << std::hex << "offset 0x" << b.offset;
    }
    EXPECT_EQ(area.GetU16(offsets::kNav1Course), 281);
    // The byte is read as signed, so 129 becomes -127 and the sides can be told apart.
    const auto deviation = static_cast<std::int8_t>(area.GetU8(offsets::kNav1Deviation));
    const auto glideslope = static_cast<std::int8_t>(area.GetU8(offsets::kNav1Glideslope));
    left |= deviation < -10;
    right |= deviation > 10;
    above |= glideslope > 10;  // "fly down"
    below |= glideslope < -10;
  }
  // Without the count, an empty or shortened capture could pass, since the loop would check little
  // or nothing.
  EXPECT_EQ(packets, 200);
  EXPECT_TRUE(left && right && above && below) << "the capture no longer swings both ways";
}

TEST(FlightGearProtocol, RadiosWithoutAFrequencyKeepTheirBytes) {
  std::string line = kApproachPacket;
  line.replace(line.find("127.250"), 7, "0.000");  // an aircraft with one COM radio
  // Searching from the end picks the last field even if the same digits turned up earlier in the
  // line.
  line.replace(line.rfind("4521"), 4, "-9999");    // transponder off
  FlightGearSample s{};
  std::string error;
  ASSERT_TRUE(ParseFlightGearPacket(line, s, error)) << error;
  DataArea area;
  // The seeds differ from what the unaltered packet would write, 0x27 and 0x45, and are not zero,
  // so both a write and a clearing would be noticed. The two odd values are proper numbers, so the
  // parser accepts them and the refusal happens when the sample is applied.
  area.SetU8(offsets::kCom2High, 0x22);
  area.SetU8(offsets::kTransponderHigh, 0x12);
  ApplyFlightGearSample(s, area);
  EXPECT_EQ(area.GetU8(offsets::kCom2High), 0x22);
  EXPECT_EQ(area.GetU8(offsets::kTransponderHigh), 0x12);
  EXPECT_EQ(area.GetU8(offsets::kCom1High), 0x18);  // the rest still applies
}

TEST(FlightGearProtocol, MalformedPacketsAreRejectedWithTheReason) {
  std::string good = kApproachPacket;
  // The newline goes, so that the cases can add to the end of the line or cut it freely.
  good.pop_back();
  struct Case {
    // Most packets are the good line with one part swapped at its commas. The values nan, inf,
    // 1e999 and 0x10 are forms that C's strtod would take, but the parser must refuse them. The
    // embedded NUL gives "272", NUL, ".504": reading it as a C string would stop early and accept
    // 272.
    std::string packet;
    // Only a part of the message is compared; it names the field or the reason.
    const char* says;
  } cases[] = {
      {"", "field 1"},
      {"\n", "field 1"},
      {good.substr(0, good.rfind(',')), "19 fields, expected 20"},
      {good + ",1", "more than 20 fields"},
      {"abc" + good.substr(good.find(',')), "field 1 (/orientation/heading-deg) is not a number"},
      {good.substr(0, good.find(',')) + ",nan" + good.substr(good.find(',', good.find(',') + 1)),
       "field 2"},
      {"inf" + good.substr(good.find(',')), "field 1"},
      {"1e999" + good.substr(good.find(',')), "field 1"},
      {good.substr(0, good.find(',')) + ",," + good.substr(good.find(',', good.find(',') + 1) + 1),
       "field 2"},
      {"0x10" + good.substr(good.find(',')), "field 1"},
      {good + "\n" + good + "\n", "more than one line"},
      {good.substr(0, 3) + std::string(1, '\0') + good.substr(3), "field 1"},
      {std::string(5000, '1'), "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet.substr(0, 60));
    FlightGearSample s{};
    std::string error;
    EXPECT_FALSE(ParseFlightGearPacket(c.packet, s, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  FlightGearSample s{};
  std::string error;
  // Blanks at either end and a CR LF line end are accepted around a good packet.
  EXPECT_TRUE(ParseFlightGearPacket(" " + good + " \r\n", s, error)) << error;
}

// Packets handed over one by one, as the socket would.
class ScriptedReceiver : public UdpReceiver {
 public:
  explicit ScriptedReceiver(std::deque<std::string>* packets) : packets_(packets) {}
  bool Open(const std::string&, int, std::string&) override { return true; }
  Result Receive(std::string& packet, UdpSender& sender, std::string& error) override {
    if (fail) {
      error = "recv failed: gone";
      return Result::kError;
    }
    if (packets_->empty()) return Result::kNone;
    packet = packets_->front();
    packets_->pop_front();
    // "ADDR PACKET": the packet comes from ADDR, port 5000.
    sender = UdpSender{"127.0.0.1", 5000};
    if (const std::size_t space = packet.find(' '); space != std::string::npos) {
      sender.address = packet.substr(0, space);
      packet.erase(0, space + 1);
    }
    return Result::kPacket;
  }
  bool SendTo(const std::string& address, int port, const std::string& data,
              std::string&) override {
    sent.push_back(address + ":" + std::to_string(port) + " " + data);
    return true;
  }
  bool fail = false;
  std::vector<std::string> sent;

 private:
  std::deque<std::string>* packets_;
};

TEST(FlightGearFeed, AppliesTheNewestGoodPacketAndNeverABadOne) {
  std::deque<std::string> packets;
  std::vector<std::string> log;
  auto receiver = std::make_unique<ScriptedReceiver>(&packets);
  ScriptedReceiver* rx = receiver.get();
  FlightGearFeed feed(std::move(receiver), [&log](const std::string& m) {
    if (m.find("rejected") != std::string::npos) log.push_back(m);
  });
  DataArea area;
  std::string error;

  std::string first = kApproachPacket;
  std::string second = first;
  second.replace(0, 7, "010.000");
  packets = {first, second, "garbage,1,2"};
  ASSERT_TRUE(feed.Update(0.0, area, error));
  EXPECT_EQ(area.GetU32(offsets::kHeading), EncodeAngle(10.0));
  EXPECT_EQ(feed.accepted(), 2);
  EXPECT_EQ(feed.rejected(), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("FlightGear packet rejected: field 1"), std::string::npos) << log[0];

  // Only bad packets: the area stays exactly as it was, and the reports are rate-limited.
  const DataArea before = area;
  for (int i = 0; i < 30; ++i) {
    packets = {std::string(kApproachPacket).substr(0, 40), "1,2,3"};
    ASSERT_TRUE(feed.Update(0.1 * (i + 1), area, error));
  }
  EXPECT_EQ(area.bytes, before.bytes);
  EXPECT_EQ(log.size(), 1u);
  packets = {"x"};
  ASSERT_TRUE(feed.Update(5.5, area, error));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("61 rejected since the last report"), std::string::npos) << log[1];

  rx->fail = true;
  EXPECT_FALSE(feed.Update(6.0, area, error));
  EXPECT_EQ(error, "recv failed: gone");
}

// A sender the check refuses never reaches the parser or the area, even with a good packet;
// the others are heard as before.
TEST(FlightGearFeed, DropsPacketsFromRefusedSenders) {
  std::deque<std::string> packets;
  std::vector<std::string> log, asked;
  FlightGearFeed feed(
      std::make_unique<ScriptedReceiver>(&packets),
      [&log](const std::string& m) {
        if (m.find("waiting") == std::string::npos) log.push_back(m);
      },
      5.0,
      [&asked](const std::string& address, int port) {
        asked.push_back(DescribeUdpSender(UdpSender{address, port}));
        return address == "127.0.0.1";
      });
  DataArea area;
  std::string error;
  std::string turned = kApproachPacket;
  turned.replace(0, 7, "010.000");
  packets = {"192.168.1.9 " + turned, "::1 garbage"};
  ASSERT_TRUE(feed.Update(0.0, area, error));
  EXPECT_EQ(area.bytes, DataArea().bytes);
  EXPECT_EQ(feed.refused(), 2);
  EXPECT_EQ(feed.accepted() + feed.rejected(), 0);
  EXPECT_TRUE(log.empty());  // refusals are the check's to report
  EXPECT_EQ(asked, (std::vector<std::string>{"192.168.1.9:5000", "[::1]:5000"}));

  packets = {std::string(kApproachPacket), "10.0.0.1 " + turned};
  ASSERT_TRUE(feed.Update(0.1, area, error));
  EXPECT_EQ(area.GetU32(offsets::kHeading), EncodeAngle(272.504));
  EXPECT_EQ(feed.accepted(), 1);
  EXPECT_EQ(feed.refused(), 3);
}

// Before the first good packet and after a second without one, every byte the feed writes has no
// data (and only those); bad packets and refused senders do not keep it live. Each change is
// said once.
TEST(FlightGearFeed, HasNoDataBeforeTheFirstPacketAndAfterASecondOfSilence) {
  std::deque<std::string> packets;
  std::vector<std::string> log;
  FlightGearFeed feed(
      std::make_unique<ScriptedReceiver>(&packets),
      [&log](const std::string& m) {
        if (m.find("rejected") == std::string::npos) log.push_back(m);
      },
      5.0, [](const std::string& address, int) { return address == "127.0.0.1"; },
      "127.0.0.1:5500");
  DataArea area;
  std::string error;
  const AreaBits owned = FlightGearBytes();
  {
    // The feed's bytes are exactly those a packet writes: over two areas that differ in every
    // byte, a packet with every radio set leaves the same bytes where it wrote.
    FlightGearSample sample{};
    ASSERT_TRUE(ParseFlightGearPacket(kApproachPacket, sample, error)) << error;
    DataArea zeros, ones;
    ones.bytes.fill(0xFF);
    ApplyFlightGearSample(sample, zeros);
    ApplyFlightGearSample(sample, ones);
    AreaBits written;
    for (std::size_t i = 0; i < kAreaBytes; ++i) written[i] = zeros.bytes[i] == ones.bytes[i];
    EXPECT_EQ(owned, written);
  }

  struct Step {
    double t;
    std::deque<std::string> packets;
    bool live;
  };
  const std::vector<Step> steps = {
      {0.0, {}, false},
      {0.5, {"garbage", "10.0.0.9 " + std::string(kApproachPacket)}, false},
      {0.6, {kApproachPacket}, true},
      {1.5, {}, true},
      {1.59, {"garbage"}, true},
      {1.6, {}, false},  // a second after the last good packet
      {9.0, {}, false},
      {9.1, {kApproachPacket}, true},
      {9.2, {kApproachPacket}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.t);
    packets = step.packets;
    ASSERT_TRUE(feed.Update(step.t, area, error));
    ASSERT_NE(feed.NoData(), nullptr);
    EXPECT_EQ(*feed.NoData(), step.live ? AreaBits() : owned);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"waiting for FlightGear at 127.0.0.1:5500",
                                           "FlightGear is sending",
                                           "no packets from FlightGear for 1 s",
                                           "FlightGear is sending"}));
}

TEST(FlightGearFeed, RefusesPortsAndAddressesItCannotBind) {
  std::string error;
  // Failure gives back an empty pointer and a reason. Port 0 is refused although a socket API
  // would take it as "choose one for me", and 70000 is above the 16-bit limit of 65535.
  EXPECT_FALSE(MakeFlightGearFeed("127.0.0.1", 0, nullptr, error));
  EXPECT_NE(error.find("port"), std::string::npos);
  EXPECT_FALSE(MakeFlightGearFeed("127.0.0.1", 70000, nullptr, error));
  // Only numeric addresses are accepted, so even "localhost" is refused and not looked up.
  for (const char* address : {"999.1.1.1", "localhost", "1.2.3.4.5", "::g"}) {
    SCOPED_TRACE(address);
    // Cleared so that the message for the previous address cannot satisfy the search.
    error.clear();
    EXPECT_FALSE(MakeFlightGearFeed(address, 5500, nullptr, error));
    EXPECT_NE(error.find("bad bind address '" + std::string(address) + "'"), std::string::npos)
        << error;
  }
}

}  // namespace

namespace {

// The platform's socket: packets sent to the port reach the area, each with its sender; a
// packet larger than any FlightGear line is rejected.
TEST(FlightGearFeed, ListensOnTheLoopbackPort) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::unique_ptr<ValueSource> feed;
  int port = 0;
  std::string error;
  std::vector<std::pair<std::string, int>> senders;
  auto record = [&senders](const std::string& address, int from) {
    senders.emplace_back(address, from);
    return true;
  };
  // A randomly chosen port may be in use, so up to 20 are tried; the first feed that opens ends
  // the loop.
  for (int attempt = 0; attempt < 20 && !feed; ++attempt) {
    port = std::uniform_int_distribution<int>(30000, 60000)(random);
    feed = MakeFlightGearFeed("127.0.0.1", port, record, error);
  }
  ASSERT_TRUE(feed) << error;
  std::string taken;
  EXPECT_FALSE(MakeFlightGearFeed("127.0.0.1", port, nullptr, taken));  // one listener per port
  EXPECT_NE(taken.find("bind to 127.0.0.1:" + std::to_string(port)), std::string::npos) << taken;

  // The oversized packet goes first, so the feed must get past it to reach the good one.
  ASSERT_TRUE(SendUdpToLoopback(port, std::string(20000, '9'), error)) << error;
  ASSERT_TRUE(SendUdpToLoopback(port, kApproachPacket, error)) << error;
  DataArea area;
  // Delivery is not tied to the send call, so the test polls, with pauses that add up to about a
  // second at most. A nonzero heading shows that the good packet has arrived. The time passed to
  // Update is invented and does not follow the pauses.
  for (int i = 0; i < 200 && area.GetU32(offsets::kHeading) == 0; ++i) {
    ASSERT_TRUE(feed->Update(i * 0.01, area, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(area.GetU32(offsets::kHeading), EncodeAngle(272.504));
  EXPECT_EQ(area.GetU8(offsets::kCom1High), 0x18);
  // Two entries mean that the sender check was also asked about the oversized packet, before that
  // was rejected.
  ASSERT_EQ(senders.size(), 2u);
  for (const auto& [address, from] : senders) {
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_GT(from, 0);
  }
}

// A display's write of a radio or a course goes to FlightGear as one input line with every
// input as FlightGear last sent it but the written one; the area keeps FlightGear's value until
// FlightGear sends the new one. Other values, writes before FlightGear was heard and a feed
// without an input port refuse.
TEST(FlightGearFeed, PassesTheDisplaysSettingsToFlightGearsInput) {
  std::deque<std::string> packets;
  auto receiver = std::make_unique<ScriptedReceiver>(&packets);
  ScriptedReceiver* rx = receiver.get();
  FlightGearFeed feed(std::move(receiver), nullptr, 5.0, nullptr, "",
                      UdpSender{"127.0.0.1", 5501});
  AreaWriteHook* hook = feed.WriteHook();
  DataArea area;
  std::string error;
  const std::uint8_t com1[] = {0x07, 0x18};  // 118.075
  EXPECT_EQ(hook->OnAreaWrite({0x034E, com1, 2}, area), WriteVerdict::kRefused);  // not heard yet
  packets.push_back(kApproachPacket);
  ASSERT_TRUE(feed.Update(0.0, area, error));
  EXPECT_TRUE(rx->sent.empty());
  EXPECT_EQ(hook->OnAreaWrite({0x034E, com1, 2}, area), WriteVerdict::kTaken);
  const std::uint8_t course[] = {0x2D, 0x01};  // 301
  EXPECT_EQ(hook->OnAreaWrite({0x0C5E, course, 2}, area), WriteVerdict::kTaken);
  const std::uint8_t card[] = {10, 0};
  EXPECT_EQ(hook->OnAreaWrite({0x0C6C, card, 2}, area), WriteVerdict::kRefused);
  ASSERT_TRUE(feed.Update(0.05, area, error));
  ASSERT_EQ(rx->sent.size(), 1u);
  EXPECT_EQ(rx->sent[0], "127.0.0.1:5501 118.075,127.250,110.300,114.500,272,301,350.0,4521\n");
  EXPECT_EQ(area.GetU16(0x034E), 0x1805);  // FlightGear's, until it sends the new one
  ASSERT_TRUE(feed.Update(0.1, area, error));
  EXPECT_EQ(rx->sent.size(), 1u);  // nothing new written: nothing sent

  std::deque<std::string> more;
  FlightGearFeed no_input(std::make_unique<ScriptedReceiver>(&more), nullptr);
  more.push_back(kApproachPacket);
  ASSERT_TRUE(no_input.Update(0.0, area, error));
  EXPECT_EQ(no_input.WriteHook()->OnAreaWrite({0x034E, com1, 2}, area), WriteVerdict::kRefused);
}

}  // namespace
