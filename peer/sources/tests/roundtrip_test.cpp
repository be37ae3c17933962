// Values the sources write read true through the programs' own reads and conversions.

#include <gtest/gtest.h>

#include <cmath>

#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "peer/sources/demo_flight.h"
#include "peer/sources/encodings.h"
#include "peer/sources/flightgear.h"
#include "peer/sources/tests/area_offsets.h"
#include "radio/readout.h"
#include "sixpack/sixpack_rules.h"
#include "sixpack135/panel135.h"
#include "vor/vor_panel.h"

namespace {

// What the six-pack shows for the area, by its own conversions.
struct SixPack {
  float heading;
  std::int32_t altitude, airspeed, bank, pitch, vertical_speed;
};

struct Cockpit : ::testing::Test {
  FakePeerLinkOs os;
  SimLink link{os};
  // Outlives a single reading because ApplyHeadingRule works on the heading already shown: it gets
  // either a new angle or nothing, and the result is read back from here.
  float panel_heading = 0;

  void SetUp() override {
    LinkResult r = kLinkOkay;
    ASSERT_TRUE(link.LinkOpen(0, r)) << r;
  }

  // Reads through the link rather than from os.area, so the encoding, the transfer and the panel's
  // conversions are tested together. A missing altitude, bank, pitch or vertical speed becomes 0,
  // which a test expecting another value then catches; airspeed is handed over unchecked.
  SixPack ReadSixPack() {
    Reads135 r = ReadPass135(link);
    SixPack s{};
    ApplyHeadingRule(r.heading ? std::optional(AngleRule(*r.heading)) : std::nullopt, panel_heading);
    s.heading = panel_heading;
    s.altitude = r.altitude ? AltitudeFeet(*r.altitude) : 0;
    s.airspeed = AirspeedNeedle(r.airspeed);
    s.bank = r.bank ? AngleRule(*r.bank) : 0;
    s.pitch = r.pitch ? ClampPitch(AngleRule(*r.pitch)) : 0;
    s.vertical_speed = r.vertical_speed ? VerticalSpeedNeedle(*r.vertical_speed) : 0;
    return s;
  }

  RadioTexts ReadRadio() { return ReadRadioTexts(link); }
};

TEST_F(Cockpit, SixPackReadsTheEncodedFlightValues) {
  struct Case {
    double heading;
    float shown_heading;
  } headings[] = {{270, 270}, {90, 90}, {45, 45}, {181, 181}, {359, 359}, {3, 3}};
  for (const Case& c : headings) {
    SCOPED_TRACE(c.heading);
    WriteHeading(c.heading, os.area);
    EXPECT_EQ(ReadSixPack().heading, c.shown_heading);
  }
  WriteAirspeed(100, os.area);  // one needle turn is 240 kt: 100 kt is 150 degrees
  // The writer takes metres, so 1000 ft goes in as 304.8. Rounded to 305 m it reads back as about
  // 1000.7 ft, hence the tolerance of 1.
  WriteAltitude(1000 * 0.3048, os.area);
  WriteBank(30, os.area);   // right wing down: the panel's bank is -30
  WritePitch(10, os.area);  // nose up: the panel's pitch is -10
  // 500 ft/min is 2.54 m/s, and 2.54 * 256 is about 650 in the units the needle divides by 17.
  WriteVerticalSpeed(500 * 0.3048 / 60, os.area);
  SixPack s = ReadSixPack();
  EXPECT_EQ(s.airspeed, 150);
  EXPECT_NEAR(s.altitude, 1000, 1);
  EXPECT_EQ(s.bank, -30);
  EXPECT_EQ(s.pitch, -10);
  EXPECT_EQ(s.vertical_speed, 38);  // 650 / 17
}

TEST_F(Cockpit, RadioShowsTheEncodedFrequencies) {
  EncodeRadioMhz(118.05, sim_values::kCom1, os.area);
  // A frequency of its own for the standby, so a mix-up with the active one would show in com1.
  EncodeRadioMhz(121.90, sim_values::kCom1Standby, os.area);
  EncodeRadioMhz(127.25, sim_values::kCom2, os.area);
  EncodeRadioMhz(110.30, sim_values::kNav1, os.area);
  EncodeRadioMhz(114.50, sim_values::kNav2, os.area);
  EncodeTransponder(1200, os.area);
  EncodeAdfKhz(350.0, os.area);
  RadioTexts t = ReadRadio();
  EXPECT_EQ(t.com1, "118.05");
  EXPECT_EQ(t.com2, "127.25");
  EXPECT_EQ(t.nav1, "110.30");
  EXPECT_EQ(t.nav2, "114.50");
  EXPECT_EQ(t.transponder, "1200");
  EXPECT_EQ(t.adf, "0350.0");
  EncodeAdfKhz(1234.5, os.area);
  // The code is given as a decimal number whose digits are the squawk, so 700 must come back with
  // its leading zero.
  EncodeTransponder(700, os.area);
  t = ReadRadio();
  EXPECT_EQ(t.adf, "1234.5");
  EXPECT_EQ(t.transponder, "0700");
}

TEST_F(Cockpit, VorPanelReadsTheEncodedNavigationValues) {
  WriteAdfBearing(90, os.area);
  WriteDegrees16(sim_values::kAdfCard, 123, os.area);
  WriteDegrees16(sim_values::kNav1Course, 270, os.area);
  WriteDegrees16(sim_values::kNav2Course, 45, os.area);
  // Full scale is 127 either way: half of it is 63.5, which rounds away from zero to -64.
  os.area.SetU8(offsets::kNav1Deviation, DeviationByte(-0.5));
  os.area.SetU8(offsets::kNav2Deviation, DeviationByte(1.0));
  os.area.SetU8(offsets::kNav1Glideslope, DeviationByte(-1.0 / 127));
  ReadsVor r = ReadPassVor(link);
  // Bearing and heading are optional and are dereferenced below, so the test has to stop here if
  // either is absent.
  ASSERT_TRUE(r.bearing && r.heading);
  EXPECT_EQ(BearingAngle(*r.bearing), 90);
  EXPECT_EQ(*r.heading, 123);
  EXPECT_EQ(r.C1, 270);
  EXPECT_EQ(r.C2, 45);
  EXPECT_EQ(ByteDeflection(r.D1), -64);
  EXPECT_EQ(ByteDeflection(r.D2), 127);
  EXPECT_EQ(ByteDeflection(r.G), -1);  // a small deflection stays small and on its side
  // A bearing past 180 as well, so one that came back on the wrong side or as a negative angle
  // would be noticed.
  WriteAdfBearing(270, os.area);
  EXPECT_EQ(BearingAngle(*ReadPassVor(link).bearing), 270);
}

// Through the whole loop, what the instruments show agrees with the flight.
TEST_F(Cockpit, DemoFlightReadsTrueOnEveryInstrument) {
  DemoFlight flight;
  for (double t = 0; t < flight.Period(); t += 3.7) {
    SCOPED_TRACE(t);
    // The area must be written before the instruments are read, and StateAt takes the same t, so
    // both sides of each comparison describe one moment.
    flight.WriteArea(t, os.area);
    FlightState s = flight.StateAt(t);
    NavReadings n = DemoFlight::NavFor(s);
    SixPack six = ReadSixPack();
    // Wrapped because headings meet at north: 359.8 against 0 is a difference of 0.2, not 359.8.
    // The 0.6 allows for rounding to a whole degree with a little to spare.
    ASSERT_NEAR(Wrap180(six.heading - s.heading_deg), 0, 0.6);
    // One needle turn of 360 degrees for 240 kt makes 1.5 degrees a knot.
    ASSERT_NEAR(six.airspeed, s.airspeed_kt * 1.5, 1.0);
    // Half a metre of rounding is about 1.6 ft, so 2 is close to the tightest bound that holds.
    ASSERT_NEAR(six.altitude, s.altitude_m / 0.3048, 2.0);  // whole metres on the wire
    ASSERT_NEAR(six.bank, -s.bank_deg, 0.6);
    // The flight's nose-up is positive and the panel's is negative; the sign is turned first and
    // then held to the panel's 26 degrees either way.
    ASSERT_NEAR(six.pitch, std::clamp(-s.pitch_deg, -26.0, 26.0), 0.6);
    // The needle stops at 153, reached at 153 * 17 / 256 = 10.16 m/s, or 2000 ft/min, so the
    // expected value needs the same limit.
    ASSERT_NEAR(six.vertical_speed, std::clamp(s.vertical_speed_mps * 256 / 17, -153.0, 153.0),
                0.6);

    ReadsVor vor = ReadPassVor(link);
    ASSERT_TRUE(vor.bearing);
    ASSERT_NEAR(Wrap180(BearingAngle(*vor.bearing) - n.adf_relative_deg), 0, 0.6);
    ASSERT_NEAR(ByteDeflection(vor.D1), n.nav1_deviation * 127, 0.6);
    ASSERT_NEAR(ByteDeflection(vor.D2), n.nav2_deviation * 127, 0.6);
    ASSERT_NEAR(ByteDeflection(vor.G), n.glideslope * 127, 0.6);
    ASSERT_EQ(vor.C1, 270);
  }
  flight.WriteArea(0, os.area);
  RadioTexts t = ReadRadio();
  EXPECT_EQ(t.com1, "118.05");
  EXPECT_EQ(t.nav1, "110.30");
  EXPECT_EQ(t.adf, "0350.0");
  EXPECT_EQ(t.transponder, "1200");
}

TEST_F(Cockpit, FlightGearPacketReadsTrue) {
  FlightGearSample s{};
  std::string error;
  ASSERT_TRUE(ParseFlightGearPacket(
      "270.0,268.0,-3.0,15.0,3000.0,100.0,8.3333,123.450,121.900,118.000,108.100,117.800,"
      "90.0,330.0,-1.0,0.5,1.0,1234.5,90.0,7000",
      s, error))
      << error;
  // The packet carries feet and feet per second where the area's writers take metric values, so
  // this step converts units as well as signs: 8.3333 ft/s is the 500 ft/min checked below.
  ApplyFlightGearSample(s, os.area);
  SixPack six = ReadSixPack();
  EXPECT_EQ(six.heading, 270);
  EXPECT_EQ(six.pitch, 3);  // FlightGear's 3 degrees nose down
  EXPECT_EQ(six.bank, -15);
  EXPECT_NEAR(six.altitude, 3000, 3);
  EXPECT_EQ(six.airspeed, 150);
  EXPECT_NEAR(six.vertical_speed, 500 * 0.3048 / 60 * 256 / 17, 0.6);  // 500 ft/min
  RadioTexts t = ReadRadio();
  EXPECT_EQ(t.com1, "123.45");
  // The packet's 121.900 is the first radio's standby, which lies between the two active
  // frequencies and must not turn up here.
  EXPECT_EQ(t.com2, "118.00");
  EXPECT_EQ(t.nav1, "108.10");
  EXPECT_EQ(t.nav2, "117.80");
  EXPECT_EQ(t.transponder, "7000");
  EXPECT_EQ(t.adf, "1234.5");
  ReadsVor vor = ReadPassVor(link);
  EXPECT_EQ(BearingAngle(*vor.bearing), 90);
  // The card heading is a separate field from the 270 shown on the six-pack; the two differ in the
  // packet so that swapping them would fail.
  EXPECT_EQ(*vor.heading, 268);
  // The course needles keep FlightGear's sign, -1.0 giving -127 and 0.5 giving 64, whereas the
  // glideslope below is turned round.
  EXPECT_EQ(ByteDeflection(vor.D1), -127);
  EXPECT_EQ(ByteDeflection(vor.D2), 64);
  EXPECT_EQ(ByteDeflection(vor.G), -127);  // FlightGear's needle full up
}

}  // namespace
