/*
 * Checks the shared conversions against tables of raw inputs and expected dial values. The rows
 * favour places where a small change would show: halves that must round to even, the last value
 * before a stop and the first beyond it, and the ends of the 32-bit range, where a plain cast or a
 * product in integers would overflow.
 */
#include "sixpack/sixpack_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "sixpack/tests/raw_angle.h"

namespace {

// RawAngle produces the simulator's encoding, whose upper half is negative as a signed integer. So
// 270 arrives as -90, and 359.6 as a small negative angle that rounds to 0.
TEST(AngleRuleTest, ConvertsWithThePanelsDivisorAndRoundsToNearest) {
  struct Case {
    const char* what;
    std::int32_t raw;
    std::int32_t degrees;
  } cases[] = {
      {"zero", 0, 0},
      {"40 up", RawAngle(40), 40},
      {"40 down", RawAngle(-40), -40},
      {"bank 45", RawAngle(45), 45},
      {"heading 270 arrives negative", RawAngle(270), -90},
      {"within half a degree east of north", RawAngle(0.4), 0},
      {"within half a degree west of north", RawAngle(359.6), 0},
      // 121.52 degrees: 121.47 with this divisor, 122 with 2^32.
      {"divisor is not 2^32", RawAngle(121.52), 121},
      {"largest positive", std::numeric_limits<std::int32_t>::max(), 180},
      {"most negative", std::numeric_limits<std::int32_t>::min(), -180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AngleRule(c.raw), c.degrees);
  }
}

// The starting heading differs from the result wherever a value was read. The row going from 135
// to 0 would fail if north were mistaken for a failed read.
TEST(HeadingRuleTest, PositiveTakenNegativeWrappedNorthTurnsOnlyAFailedReadKept) {
  struct Case {
    float before;
    std::optional<std::int32_t> heading;
    float after;
  } cases[] = {{12, 90, 90},  {12, -90, 270},          {12, -180, 180},
               {135, 0, 0},   {123, std::nullopt, 123}, {0, std::nullopt, 0}};
  for (const Case& c : cases) {
    // 999 only labels the empty reading in the trace; it is no heading.
    SCOPED_TRACE(c.heading.value_or(999));
    float panel_heading = c.before;
    ApplyHeadingRule(c.heading, panel_heading);
    EXPECT_EQ(panel_heading, c.after);
  }
}

TEST(ValueRulesTest, AltitudeAirspeedVerticalSpeedAndTurn) {
  // Metres to feet, held to the altimeter's -1,000 ... 50,000 ft.
  struct Height {
    // 15240 m is exactly 50,000 ft. -305 m comes to -1000.66, rounds to -1001 and is then held at
    // -1000.
    std::int32_t metres;
    std::int32_t feet;
  } heights[] = {
      {1000, 3281},   {-50, -164},   {3763, 12346},  {13716, 45000}, {15240, 50000},
      {15241, 50000}, {-305, -1000}, {-400, -1000}, {std::numeric_limits<std::int32_t>::max(), 50000},
      {std::numeric_limits<std::int32_t>::min(), -1000},
  };
  for (const Height& c : heights) {
    SCOPED_TRACE(c.metres);
    EXPECT_EQ(AltitudeFeet(c.metres), c.feet);
  }

  struct Speed {
    std::int32_t raw;
    std::int32_t s;
  } speeds[] = {
      {12800, 150},  // 100 kt
      {0, 0},
      {-256, 0},  // a negative raw value rests the needle
      {std::numeric_limits<std::int32_t>::min(), 0},
      {128, 2},  // 1.5 rounds to even
      {384, 4},  // 4.5 rounds to even
      {220 * 128, 330},  // the top mark
      {221 * 128, 330},  // beyond: on the stop
      {std::numeric_limits<std::int32_t>::max(), 330},
  };
  for (const Speed& c : speeds) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(AirspeedNeedle(c.raw), c.s);
  }

  // 2601 / 17 is exactly 153. 2609 gives 153.47 and still rounds to it, while 8 and 9 fall on
  // either side of half a degree.
  struct Climb {
    std::int32_t raw;
    std::int32_t v;
  } climbs[] = {// 2,000 ft/min either way is the last mark; beyond, the needle rests there.
                {2601, 153}, {-2601, -153}, {5000, 153}, {-5000, -153}, {2609, 153},
                {1300, 76},  {8, 0},        {9, 1}};
  for (const Climb& c : climbs) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(VerticalSpeedNeedle(c.raw), c.v);
  }

  EXPECT_EQ(ClampPitch(40), 26);
  EXPECT_EQ(ClampPitch(-40), -26);
  EXPECT_EQ(ClampPitch(-26), -26);
  EXPECT_EQ(TurnAngle(45), 30.0f);
  EXPECT_EQ(TurnAngle(-45), -30.0f);
  EXPECT_EQ(TurnAngle(-12), -12.0f);
}

}  // namespace
