#include "peer/sources/demo_flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "peer/sources.h"
#include "peer/sources/encodings.h"
#include "peer/sources/tests/area_offsets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const DemoFlight& Flight() {
  static const DemoFlight flight;
  return flight;
}

TEST(DemoFlight, IsAPureFunctionOfTimeAndLoops) {
  const DemoFlight& f = Flight();
  EXPECT_GE(f.Period(), 180.0);
  EXPECT_LE(f.Period(), 600.0);
  auto a = MakeDemoFlight();
  auto b = MakeDemoFlight();
  std::string error;
  for (double t : {0.0, 12.34, 100.0, 250.5, f.Period() - 0.01}) {
    SCOPED_TRACE(t);
    DataArea x, y, z;
    // Out of order and repeated: nothing depends on the calls before.
    ASSERT_TRUE(a->Update(t, x, error));
    ASSERT_TRUE(b->Update(t + 3 * f.Period(), y, error));
    ASSERT_TRUE(a->Update(t + f.Period(), z, error));
    EXPECT_EQ(x.bytes, y.bytes);
    EXPECT_EQ(x.bytes, z.bytes);
  }
}

TEST(DemoFlight, FliesEveryPhaseOfTheCircuitInOrder) {
  const DemoFlight& f = Flight();
  std::vector<FlightPhase> seen;
  bool turned_left = false, turned_right = false;
  for (double t = 0; t < f.Period(); t += 0.5) {
    FlightState s = f.StateAt(t);
    if (seen.empty() || seen.back() != s.phase) seen.push_back(s.phase);
    turned_left |= s.bank_deg < -15;
    turned_right |= s.bank_deg > 15;
  }
  std::vector<FlightPhase> expected = {
      FlightPhase::kHold,      FlightPhase::kTakeoffRoll, FlightPhase::kClimbOut,
      FlightPhase::kCrosswind, FlightPhase::kDownwind,    FlightPhase::kBase,
      FlightPhase::kLocalizer, FlightPhase::kGlideslope,  FlightPhase::kFlare,
      FlightPhase::kRollout,   FlightPhase::kStopped};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(turned_left);
  EXPECT_TRUE(turned_right);
}

// The values hang together the way a real aircraft's do.
TEST(DemoFlight, ValuesAreConsistentWithEachOther) {
  const DemoFlight& f = Flight();
  const double h = 0.5;
  for (double t = 1; t < f.Period() - 1; t += 0.25) {
    SCOPED_TRACE(t);
    FlightState s = f.StateAt(t), before = f.StateAt(t - h), after = f.StateAt(t + h);
    if (before.phase != s.phase || after.phase != s.phase) continue;
    // Vertical speed is the rate of climb.
    double climb = (after.altitude_m - before.altitude_m) / (2 * h);
    ASSERT_NEAR(climb, s.vertical_speed_mps, 0.2);
    // Turns are coordinated: the heading turns the way the aircraft banks, at the rate the
    // bank gives.
    double turn = Wrap180(after.heading_deg - before.heading_deg) / (2 * h);
    double v = std::max(s.airspeed_kt * 0.514444, 1.0);
    double expected_turn = std::tan(s.bank_deg * kPi / 180) * 9.81 / v * 180 / kPi;
    if (s.altitude_m > kFieldElevationM + 1) {
      ASSERT_NEAR(turn, expected_turn, 0.3);
    }
    // On the ground: level wings, no climb, at field elevation.
    if (s.phase == FlightPhase::kHold || s.phase == FlightPhase::kTakeoffRoll ||
        s.phase == FlightPhase::kRollout || s.phase == FlightPhase::kStopped) {
      ASSERT_DOUBLE_EQ(s.altitude_m, kFieldElevationM);
      ASSERT_EQ(s.vertical_speed_mps, 0);
      ASSERT_EQ(s.bank_deg, 0);
    }
    // Airspeed by phase.
    switch (s.phase) {
      case FlightPhase::kHold:
      case FlightPhase::kStopped:
        ASSERT_EQ(s.airspeed_kt, 0);
        break;
      case FlightPhase::kClimbOut:
      case FlightPhase::kCrosswind:
        ASSERT_GE(s.airspeed_kt, 55);
        ASSERT_LE(s.airspeed_kt, 90);
        break;
      case FlightPhase::kGlideslope:
        ASSERT_GE(s.airspeed_kt, 60);
        ASSERT_LE(s.airspeed_kt, 90);
        break;
      default:
        break;
    }
    ASSERT_LE(std::fabs(s.bank_deg), 25);
    ASSERT_LE(std::fabs(s.pitch_deg), 15);
  }
}

TEST(DemoFlight, ApproachBringsTheNeedlesToLife) {
  const DemoFlight& f = Flight();
  double loc_max = 0, gs_min = 1, gs_max = -1, vor_min = 1, vor_max = -1;
  double last_loc = 1, last_gs = 1;
  std::set<int> adf_quadrants;
  for (double t = 0; t < f.Period(); t += 0.5) {
    FlightState s = f.StateAt(t);
    NavReadings n = DemoFlight::NavFor(s);
    vor_min = std::min(vor_min, n.nav2_deviation);
    vor_max = std::max(vor_max, n.nav2_deviation);
    if (s.phase != FlightPhase::kDownwind)
      adf_quadrants.insert(static_cast<int>(n.adf_relative_deg) / 90);
    if (s.phase == FlightPhase::kLocalizer || s.phase == FlightPhase::kGlideslope) {
      loc_max = std::max(loc_max, std::fabs(n.nav1_deviation));
      last_loc = n.nav1_deviation;
    }
    if (s.phase == FlightPhase::kGlideslope) {
      gs_min = std::min(gs_min, n.glideslope);
      gs_max = std::max(gs_max, n.glideslope);
      last_gs = n.glideslope;
    }
  }
  // The localizer needle swings in from full scale and centres.
  EXPECT_GT(loc_max, 0.9);
  EXPECT_LT(std::fabs(last_loc), 0.05);
  // The glideslope needle is met from below and held near the centre down to the flare.
  EXPECT_LT(gs_min, 0.1);
  EXPECT_LT(gs_max, 0.3);
  EXPECT_LT(std::fabs(last_gs), 0.1);
  // The VOR needle sweeps across the centre on the downwind leg.
  EXPECT_LT(vor_min, -0.5);
  EXPECT_GT(vor_max, 0.5);
  // The ADF needle points all around the beacon as the circuit goes by it.
  EXPECT_EQ(adf_quadrants.size(), 4u);
}

TEST(DemoFlight, AdfFollowsHeadingAndPosition) {
  const DemoFlight& f = Flight();
  for (double t = 0; t < f.Period(); t += 7.3) {
    SCOPED_TRACE(t);
    FlightState s = f.StateAt(t);
    NavReadings n = DemoFlight::NavFor(s);
    double bearing = std::atan2(kBeaconX - s.x_m, kBeaconY - s.y_m) * 180 / kPi;
    EXPECT_NEAR(Wrap180(n.adf_relative_deg - (bearing - s.heading_deg)), 0, 1e-6);
    DataArea area;
    f.WriteArea(t, area);
    EXPECT_NEAR(Wrap180(area.GetU16(offsets::kAdfBearing) * 360.0 / 65536 - n.adf_relative_deg), 0,
                0.01);
    EXPECT_NEAR(Wrap180(area.GetU16(offsets::kAdfCard) - s.heading_deg), 0, 0.5);
  }
}

// A frequency or course a display wrote stays while the demo flies on, through the phases that
// change the demo's own, and the VOR needle answers the course that was set.
TEST(DemoFlight, KeepsWhatADisplayWrote) {
  std::unique_ptr<ValueSource> demo = MakeDemoFlight();
  AreaWriteHook* hook = demo->WriteHook();
  ASSERT_NE(hook, nullptr);
  DataArea area;
  std::string error;
  ASSERT_TRUE(demo->Update(0, area, error));
  const std::uint8_t com1[] = {0x02, 0x19};  // 119.025
  const std::uint8_t course[] = {30, 0};
  const std::uint8_t pitch[] = {1, 2, 3, 4};
  EXPECT_EQ(hook->OnAreaWrite({sim_values::kCom1.offset, com1, 2}, area), WriteVerdict::kApply);
  EXPECT_EQ(hook->OnAreaWrite({sim_values::kNav2Course.offset, course, 2}, area), WriteVerdict::kApply);
  hook->OnAreaWrite({sim_values::kPitch.offset, pitch, 4}, area);
  const double period = Flight().Period();
  for (double t = 0; t < period; t += period / 40) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(demo->Update(t, area, error));
    EXPECT_EQ(area.GetU16(sim_values::kCom1.offset), 0x1902);
    EXPECT_EQ(area.GetU16(sim_values::kNav2Course.offset), 30);
    const FlightState s = Flight().StateAt(t);
    EXPECT_EQ(area.GetU8(sim_values::kNav2Deviation.offset),
              DeviationByte(DemoFlight::Nav2Deviation(s, 30)));
  }
  // Not a setting: the flight's own value comes back.
  EXPECT_NE(area.GetU32(sim_values::kPitch.offset), 0x04030201u);
}

TEST(DemoFlight, WritesNothingOfTheLinkHandshake) {
  DataArea area;
  SetVersionWords(area, kDefaultSimulatorCode);
  const DataArea before = area;
  Flight().WriteArea(123, area);
  for (std::uint32_t o = 0x3300; o < 0x3310; ++o) EXPECT_EQ(area.bytes[o], before.bytes[o]);
}

}  // namespace
