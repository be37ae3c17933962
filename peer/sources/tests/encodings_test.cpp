/*
 * Checks the conversions from plain units to the bytes of the data area against literal expected
 * values. The radio tests cover BCD digits and the refusal of numbers that have no BCD form; the
 * flight tests cover scaling, sign, rounding, wrapping and clamping. A last test fills an area
 * with a marker byte and runs the writers over it to catch stray writes. Most cases start from a
 * fresh DataArea, so no result leans on an earlier one.
 */
#include "peer/sources/encodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "peer/sources/tests/area_offsets.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RadioEncoding, FrequenciesAsBcdPairs) {
  struct Case {
    double mhz;
    std::uint8_t high, low;
  } cases[] = {
      {118.05, 0x18, 0x05},
      {118.00, 0x18, 0x00},
      {118.50, 0x18, 0x50},
      {123.45, 0x23, 0x45},
      {118.025, 0x18, 0x02},  // 25 kHz steps show truncated, as the radio
                              // shows them
      {108.10, 0x08, 0x10},
      {199.99, 0x99, 0x99},
      {100.00, 0x00, 0x00},
  };
  // The leading 1 of the frequency is not stored: 123.45 becomes 0x23 and 0x45, and 100.00 becomes
  // two zero bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mhz);
    DataArea area;
    ASSERT_TRUE(EncodeRadioMhz(c.mhz, sim_values::kCom1, area));
    EXPECT_EQ(area.GetU8(offsets::kCom1High), c.high);
    EXPECT_EQ(area.GetU8(offsets::kCom1Low), c.low);
  }
}

TEST(RadioEncoding, ValuesWithoutBcdFormWriteNothing) {
  DataArea area;
  // Starts from a tuned 110.30, so a refused value that cleared or half wrote the radio would show
  // in the comparison at the end.
  area.SetU8(offsets::kNav1High, 0x10);
  area.SetU8(offsets::kNav1Low, 0x30);
  const DataArea before = area;
  // 99.99 and 200.0 lie just outside the range that four stored digits can tell apart: with the
  // leading 1 dropped, 99.99 would look the same as 199.99.
  for (double mhz : {0.0, 99.99, 200.0, -118.0, kNan, kInf}) {
    SCOPED_TRACE(mhz);
    EXPECT_FALSE(EncodeRadioMhz(mhz, sim_values::kNav1, area));
  }
  // Transponder digits run from 0 to 7, so 1280 and 7778 fail on a single 8, while 10000 has a
  // digit too many.
  for (int code : {-1, 8000, 1280, 7778, 10000}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(EncodeTransponder(code, area));
  }
  for (double khz : {-1.0, 10000.0, kNan}) EXPECT_FALSE(EncodeAdfKhz(khz, area));
  EXPECT_EQ(area.bytes, before.bytes);
}

TEST(RadioEncoding, TransponderAndAdf) {
  struct Squawk {
    int code;
    // The code is a decimal number whose digits are the squawk's, with leading zeros implied: 700
    // means 0700 and gives 0x07, 0x00.
    std::uint8_t high, low;
  } squawks[] = {{1200, 0x12, 0x00}, {700, 0x07, 0x00},  {7000, 0x70, 0x00},
                 {0, 0, 0},          {7777, 0x77, 0x77}, {4521, 0x45, 0x21}};
  for (const Squawk& s : squawks) {
    SCOPED_TRACE(s.code);
    DataArea area;
    ASSERT_TRUE(EncodeTransponder(s.code, area));
    EXPECT_EQ(area.GetU8(offsets::kTransponderHigh), s.high);
    EXPECT_EQ(area.GetU8(offsets::kTransponderLow), s.low);
  }
  // Bytes in the order 0x0357, 0x034D, 0x034C, 0x0356: thousands, hundreds, tens and units,
  // tenths.
  struct Adf {
    double khz;
    std::uint8_t thousands, hundreds, tens_units, tenths;
  } adfs[] = {{350.0, 0x00, 0x03, 0x50, 0x00},
              {1234.5, 0x01, 0x02, 0x34, 0x05},
              {205.5, 0x00, 0x02, 0x05, 0x05},
              {1799.9, 0x01, 0x07, 0x99, 0x09}};
  for (const Adf& a : adfs) {
    SCOPED_TRACE(a.khz);
    DataArea area;
    ASSERT_TRUE(EncodeAdfKhz(a.khz, area));
    EXPECT_EQ(area.GetU8(offsets::kAdfThousands), a.thousands);
    EXPECT_EQ(area.GetU8(offsets::kAdfHundreds), a.hundreds);
    EXPECT_EQ(area.GetU8(offsets::kAdfTensUnits), a.tens_units);
    EXPECT_EQ(area.GetU8(offsets::kAdfTenths), a.tenths);
  }
}

TEST(FlightEncoding, AnglesAndSigns) {
  // A full turn is 2^32 steps, so 90 degrees is 2^30, or 0x40000000. Angles wrap, which makes 360
  // equal to 0, and 270 read as a signed number is minus a quarter turn.
  EXPECT_EQ(EncodeAngle(0), 0u);
  EXPECT_EQ(EncodeAngle(360), 0u);
  EXPECT_EQ(EncodeAngle(90), 0x40000000u);
  EXPECT_EQ(static_cast<std::int32_t>(EncodeAngle(270)), -0x40000000);
  EXPECT_EQ(EncodeAngle(-90), EncodeAngle(270));
  EXPECT_EQ(EncodeAngle(719.0), EncodeAngle(359.0));

  DataArea area;
  // The area counts left wing down and nose down as positive, the reverse of the arguments, hence
  // the negated angles expected below.
  WriteBank(10, area);  // right wing down
  WritePitch(5, area);  // nose up
  EXPECT_EQ(area.GetU32(offsets::kBank), EncodeAngle(-10));
  EXPECT_EQ(area.GetU32(offsets::kPitch), EncodeAngle(-5));
  WriteAltitude(304.8, area);
  WriteAirspeed(100, area);
  WriteVerticalSpeed(-2.5, area);
  // Altitude is in whole metres, rounded: 304.8 gives 305. Airspeed is knots times 128, and
  // vertical speed is metres per second times 256, so -2.5 gives -640.
  EXPECT_EQ(static_cast<std::int32_t>(area.GetU32(offsets::kAltitude)), 305);
  EXPECT_EQ(area.GetU32(offsets::kAirspeed), 12800u);
  EXPECT_EQ(static_cast<std::int32_t>(area.GetU32(offsets::kVerticalSpeed)), -640);
  WriteAirspeed(-20, area);  // flying backwards shows as at rest
  EXPECT_EQ(area.GetU32(offsets::kAirspeed), 0u);
  WriteAltitude(1e12, area);  // clamped, not wrapped to a negative altitude
  EXPECT_EQ(static_cast<std::int32_t>(area.GetU32(offsets::kAltitude)), 2147483647);
}

TEST(FlightEncoding, NavigationValues) {
  // Full scale is 127 steps either way, and anything beyond it is held there.
  EXPECT_EQ(DeviationByte(0), 0);
  EXPECT_EQ(DeviationByte(1), 127);
  EXPECT_EQ(DeviationByte(-1), 129);  // -127 in two's complement
  EXPECT_EQ(DeviationByte(3), 127);
  // Half a step to the left must still show as centred; the next line's whole step is -1, stored
  // as 255.
  EXPECT_EQ(DeviationByte(-0.5 / 127), 0);
  EXPECT_EQ(DeviationByte(-1.0 / 127), 255);
  // NaN has no integer form, so it has to be caught before the conversion; it centres the needle.
  EXPECT_EQ(DeviationByte(kNan), 0);

  DataArea area;
  WriteAdfBearing(90, area);
  // Here a full turn is 65536 steps, so 90 degrees is 16384, and both copies of the bearing must
  // carry it.
  EXPECT_EQ(area.GetU16(offsets::kAdfBearing), 16384);
  EXPECT_EQ(area.GetU16(offsets::kAdfNeedle), 16384);
  WriteAdfBearing(359.999, area);  // rounds up to a full turn: 0, not 65536 cut to 16 bits
  EXPECT_EQ(area.GetU16(offsets::kAdfBearing), 0);
  WriteDegrees16(sim_values::kAdfCard, 359.7, area);
  // The card holds whole degrees from 0 to 359: 359.7 rounds to 360, which has to fold back to 0.
  EXPECT_EQ(area.GetU16(offsets::kAdfCard), 0);
  WriteDegrees16(sim_values::kAdfCard, -90, area);
  EXPECT_EQ(area.GetU16(offsets::kAdfCard), 270);
}

// Every writer touches its own bytes and nothing else.
TEST(FlightEncoding, WritersStayInsideTheirOffsets) {
  struct Writer {
    const char* name;
    std::function<void(DataArea&)> write;
    // Lists every byte the writer may touch. The ADF needs four one-byte entries because its two
    // words do not adjoin.
    std::vector<std::pair<std::uint32_t, int>> own;  // offset, width
  } writers[] = {
      {"heading", [](DataArea& a) { WriteHeading(271, a); }, {{offsets::kHeading, 4}}},
      {"bank", [](DataArea& a) { WriteBank(-12, a); }, {{offsets::kBank, 4}}},
      {"pitch", [](DataArea& a) { WritePitch(3, a); }, {{offsets::kPitch, 4}}},
      {"altitude", [](DataArea& a) { WriteAltitude(-4e9, a); }, {{offsets::kAltitude, 4}}},
      {"airspeed", [](DataArea& a) { WriteAirspeed(1e9, a); }, {{offsets::kAirspeed, 4}}},
      {"vs", [](DataArea& a) { WriteVerticalSpeed(-1e9, a); }, {{offsets::kVerticalSpeed, 4}}},
      {"adf",
       [](DataArea& a) { EncodeAdfKhz(1799.9, a); },
       {{offsets::kAdfThousands, 1},
        {offsets::kAdfHundreds, 1},
        {offsets::kAdfTensUnits, 1},
        {offsets::kAdfTenths, 1}}},
      {"xpdr", [](DataArea& a) { EncodeTransponder(7777, a); }, {{offsets::kTransponderLow, 2}}},
      {"bearing",
       [](DataArea& a) { WriteAdfBearing(181, a); },
       {{offsets::kAdfBearing, 2}, {offsets::kAdfNeedle, 2}}},
      {"course",
       [](DataArea& a) { WriteDegrees16(sim_values::kNav2Course, 359, a); },
       {{offsets::kNav2Course, 2}}},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    DataArea area;
    // A non-zero marker, since a stray zero written over a zeroed area would go unnoticed.
    area.bytes.fill(0xA5);
    w.write(area);
    std::vector<bool> own(kAreaBytes, false);
    for (auto [offset, width] : w.own) {
      for (int i = 0; i < width; ++i) own[offset + i] = true;
    }
    for (std::size_t i = 0; i < kAreaBytes; ++i) {
      // Only bytes outside the writer's own are compared; what it puts in its own is for the tests
      // above.
      if (!own[i]) {
        ASSERT_EQ(area.bytes[i], 0xA5) << "byte 0x" << std::hex << i;
      }
    }
  }
}

}  // namespace
