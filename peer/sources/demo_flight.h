#pragma once
// The built-in demo flight: a left-hand circuit from runway 27 with an ILS approach, flown once
// by a small kinematic model when the source is made and then looked up by time, so the area
// is a pure function of the seconds since start.

#include <vector>

#include "peer/data_area.h"

enum class FlightPhase {
  kHold,
  kTakeoffRoll,
  kClimbOut,
  kCrosswind,
  kDownwind,
  kBase,
  kLocalizer,
  kGlideslope,
  kFlare,
  kRollout,
  kStopped,
};

struct FlightState {
  double x_m = 0;  // east of the runway 27 threshold
  double y_m = 0;  // north of the runway centreline
  double heading_deg = 0;
  double bank_deg = 0;   // positive right wing down
  double pitch_deg = 0;  // positive nose up
  double altitude_m = 0;
  double vertical_speed_mps = 0;
  double airspeed_kt = 0;
  FlightPhase phase = FlightPhase::kHold;
};

struct RadioSettings {
  double com1_mhz, com1_standby_mhz, com2_mhz, nav1_mhz, nav2_mhz, adf_khz;
  int squawk;
  int nav1_course_deg, nav2_course_deg;
};

// What the navigation receivers show for a state.
struct NavReadings {
  double nav1_deviation;    // localizer, fraction of full scale, positive = course to the right
  double glideslope;        // fraction of full scale, positive = glide path below (fly down)
  double nav2_deviation;    // VOR against the NAV2 course, positive = course to the right
  double adf_relative_deg;  // bearing to the beacon relative to the nose, 0-360
};

// Where the demo's ground stations stand (metres, same axes as FlightState).
inline constexpr double kFieldElevationM = 120.0;
inline constexpr double kLocalizerX = -1500.0;
inline constexpr double kGlideslopeX = -300.0;
inline constexpr double kBeaconX = 3000.0, kBeaconY = 0.0;
inline constexpr double kVorX = 9000.0, kVorY = 9000.0;

class DemoFlight {
 public:
  DemoFlight();
  // Length of one loop of the flight, in seconds.
  double Period() const { return period_s_; }
  // The aircraft at `t_s` seconds since start (taken modulo the period).
  FlightState StateAt(double t_s) const;
  static RadioSettings RadiosFor(FlightPhase phase);
  static NavReadings NavFor(const FlightState& s);
  // The VOR needle against a course (the demo's own, or one a display set).
  static double Nav2Deviation(const FlightState& s, double course_deg);
  // Writes every offset the cockpit programs read for the flight at `t_s`.
  void WriteArea(double t_s, DataArea& area) const;

 private:
  std::vector<FlightState> samples_;
  double period_s_ = 0;
};
