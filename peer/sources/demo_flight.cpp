/*
 * Flies a small aircraft model through one circuit in fixed steps when the flight is constructed,
 * keeps the state after each step, and answers later lookups by interpolating between two
 * neighbours. Each step first lets the current phase choose targets, then moves speed, attitude
 * and position toward them at limited rates. Writing the area takes one interpolated state,
 * derives radios and needles from it and encodes the lot. The value source then lays the bytes
 * that displays wrote to pilot settings on top, so that step has to follow the flight's own write.
 */
#include "peer/sources/demo_flight.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "peer/sources.h"
#include "peer/sources/encodings.h"

namespace {

constexpr double kStepS = 0.05;
constexpr double kPi = 3.14159265358979323846;
constexpr double kGravity = 9.81;
constexpr double kMpsPerKnot = 0.514444;
constexpr double kFeet = 0.3048;

constexpr double kCruiseAltM = 1700 * kFeet;
constexpr double kPatternAltM = 1200 * kFeet;
constexpr double kGlidePathDeg = 3.0;
constexpr double kLocalizerFullScaleDeg = 2.5;
constexpr double kGlideslopeFullScaleDeg = 0.7;
constexpr double kVorFullScaleDeg = 10.0;

double Rad(double deg) { return deg * kPi / 180.0; }
double Deg(double rad) { return rad * 180.0 / kPi; }

// Lands exactly on the target once it is within max_step, never beyond it: from 10 toward 80 by
// 0.15 gives 10.15, from 0.1 toward 0 by 0.2 gives 0. The rollout's test for zero airspeed relies
// on that.
double Toward(double value, double target, double max_step) {
  return value + std::clamp(target - value, -max_step, max_step);
}

// Compass bearing from (x0, y0) to (x1, y1).
double BearingTo(double x0, double y0, double x1, double y1) {
  return Wrap360(Deg(std::atan2(x1 - x0, y1 - y0)));
}

double HeightAboveField(const FlightState& s) { return s.altitude_m - kFieldElevationM; }

// Seen from the antenna at kGlideslopeX: 100 m up and 1908 m out is 3.0 degrees. The 50 m floor on
// the distance keeps the angle below 90 when the aircraft is overhead or past it.
double GlidePathAngle(const FlightState& s) {
  // Past the antenna the receiver sees the aircraft on the ground beside it: far below the path.
  return Deg(std::atan2(HeightAboveField(s), std::max(s.x_m - kGlideslopeX, 50.0)));
}

// The kinematic aircraft and its autopilot, stepped at kStepS.
class Pilot {
 public:
  FlightState s;
  double clock = 0;
  double phase_since = 0;

  Pilot() {
    s.heading_deg = 270;
    s.altitude_m = kFieldElevationM;
  }

  bool Done() const { return s.phase == FlightPhase::kStopped && clock - phase_since > 8.0; }

  // The switch sets targets and may change the phase; the code below it moves the state. After an
  // Enter, the targets and on_ground chosen by the old phase still apply for the rest of this
  // step, and the new phase chooses from the next one.
  void Step() {
    double heading_cmd = s.heading_deg;
    double alt_cmd = s.altitude_m;
    double speed_cmd = s.airspeed_kt;
    double vs_up = 3.8, vs_down = -3.0;
    bool on_ground = false;
    double pitch_cmd = 0;
    switch (s.phase) {
      case FlightPhase::kHold:
        on_ground = true;
        speed_cmd = 0;
        if (clock - phase_since >= 6.0) Enter(FlightPhase::kTakeoffRoll);
        break;
      case FlightPhase::kTakeoffRoll:
        on_ground = true;
        speed_cmd = 80;
        // The target of 8 lies above the 6 that ends the roll; a target below 6 would leave the
        // aircraft on the runway. At 3 degrees per second the nose reaches 6 in 2 s.
        if (s.airspeed_kt >= 55) pitch_cmd = 8;  // rotate
        if (s.pitch_deg >= 6) Enter(FlightPhase::kClimbOut);
        break;
      case FlightPhase::kClimbOut:
        heading_cmd = 270;
        alt_cmd = kCruiseAltM;
        speed_cmd = 75;
        if (HeightAboveField(s) > 400 * kFeet) Enter(FlightPhase::kCrosswind);
        break;
      case FlightPhase::kCrosswind:
        heading_cmd = 180;
        alt_cmd = kCruiseAltM;
        speed_cmd = 80;
        if (s.y_m <= -1300) Enter(FlightPhase::kDownwind);
        break;
      case FlightPhase::kDownwind:
        // A short dog-leg to the right halfway along the downwind leg.
        heading_cmd = (s.x_m > -500 && s.x_m < 1000) ? 115 : 90;
        alt_cmd = kCruiseAltM;
        speed_cmd = 115;
        if (s.x_m >= 4600) Enter(FlightPhase::kBase);
        break;
      case FlightPhase::kBase:
        heading_cmd = 360;
        alt_cmd = kPatternAltM;
        speed_cmd = 90;
        if (s.y_m >= -900) Enter(FlightPhase::kLocalizer);
        break;
      case FlightPhase::kLocalizer:
        heading_cmd = LocalizerHeading();
        alt_cmd = kPatternAltM;
        speed_cmd = 85;
        // The glide path is met from below, as it should be.
        if (GlidePathAngle(s) >= kGlidePathDeg) Enter(FlightPhase::kGlideslope);
        break;
      case FlightPhase::kGlideslope: {
        heading_cmd = LocalizerHeading();
        double dist = s.x_m - kGlideslopeX;
        double path_alt = kFieldElevationM + dist * std::tan(Rad(kGlidePathDeg));
        double v = s.airspeed_kt * kMpsPerKnot;
        // The first term is the sink rate that follows the path, -2.3 m/s at 85 kt; the second
        // adds 1.5 m/s of climb for 10 m below it.
        double vs_cmd = -v * std::tan(Rad(kGlidePathDeg)) + 0.15 * (path_alt - s.altitude_m);
        // The shared climb code multiplies the altitude error by 0.08, so dividing here makes
        // vs_cmd come out unchanged there. The two factors, and the one in the flare, must stay
        // equal.
        alt_cmd = s.altitude_m + vs_cmd / 0.08;
        // The usual limit of -3 would cut the correction from above: 10 m over the path at 85 kt
        // asks for -3.8 m/s.
        vs_down = -5.0;
        speed_cmd = HeightAboveField(s) > 150 ? 85 : 65;
        if (HeightAboveField(s) < 8) Enter(FlightPhase::kFlare);
        break;
      }
      case FlightPhase::kFlare:
        heading_cmd = LocalizerHeading();
        alt_cmd = s.altitude_m - 0.6 / 0.08;  // sink gently onto the runway
        speed_cmd = 55;
        if (HeightAboveField(s) <= 0.05) {
          s.altitude_m = kFieldElevationM;
          Enter(FlightPhase::kRollout);
        }
        break;
      case FlightPhase::kRollout:
        on_ground = true;
        speed_cmd = 0;
        if (s.airspeed_kt <= 0.0) Enter(FlightPhase::kStopped);
        break;
      case FlightPhase::kStopped:
        on_ground = true;
        speed_cmd = 0;
        break;
    }

    // Speed: brisk on the runway, gentle in the air.
    double accel = on_ground ? (speed_cmd > s.airspeed_kt ? 3.0 : 4.0) : 1.5;
    s.airspeed_kt = std::max(0.0, Toward(s.airspeed_kt, speed_cmd, accel * kStepS));
    double v = std::max(s.airspeed_kt * kMpsPerKnot, 1.0);

    if (on_ground) {
      s.bank_deg = Toward(s.bank_deg, 0, 10 * kStepS);
      s.vertical_speed_mps = 0;
      s.altitude_m = kFieldElevationM;
      if (s.phase == FlightPhase::kRollout || s.phase == FlightPhase::kStopped) pitch_cmd = 0;
      s.pitch_deg = Toward(s.pitch_deg, pitch_cmd, 3 * kStepS);
      if (s.phase == FlightPhase::kRollout) {
        s.heading_deg =
            Wrap360(s.heading_deg + std::clamp(Wrap180(270 - s.heading_deg), -0.1, 0.1));
      }
    } else {
      // Coordinated turn: bank toward the heading error, turn rate from the bank.
      double bank_cmd = std::clamp(1.5 * Wrap180(heading_cmd - s.heading_deg), -20.0, 20.0);
      s.bank_deg = Toward(s.bank_deg, bank_cmd, 8 * kStepS);
      // A level turn's rate is g tan(bank) / v: 20 degrees at 80 kt gives about 5 degrees per
      // second.
      double turn_dps = Deg(kGravity * std::tan(Rad(s.bank_deg)) / v);
      s.heading_deg = Wrap360(s.heading_deg + turn_dps * kStepS);

      double vs_cmd = std::clamp(0.08 * (alt_cmd - s.altitude_m), vs_down, vs_up);
      s.vertical_speed_mps = Toward(s.vertical_speed_mps, vs_cmd, 0.8 * kStepS);
      s.altitude_m += s.vertical_speed_mps * kStepS;

      double attack = std::clamp(1.5 + (100 - s.airspeed_kt) * 0.12, 0.0, 8.0);
      double climb = Deg(std::atan2(s.vertical_speed_mps, v));
      s.pitch_deg = Toward(s.pitch_deg, attack + climb, 3 * kStepS);
    }

    // v never drops below 1 m/s, so without the airspeed test a parked aircraft would creep along
    // the runway.
    s.x_m += v * std::sin(Rad(s.heading_deg)) * kStepS * (s.airspeed_kt > 0 ? 1 : 0);
    s.y_m += v * std::cos(Rad(s.heading_deg)) * kStepS * (s.airspeed_kt > 0 ? 1 : 0);
    clock += kStepS;
  }

 private:
  void Enter(FlightPhase p) {
    s.phase = p;
    phase_since = clock;
  }

  // Intercept and track the centreline: close the distance off it with a 20 s time constant,
  // cutting in at 40 degrees at most.
  double LocalizerHeading() const {
    double v = std::max(s.airspeed_kt * kMpsPerKnot, 1.0);
    // The sine of the intercept angle, chosen so that the speed across the centreline is the
    // offset over 20 s: 400 m south at 85 kt gives 0.46, a 27 degree cut and a heading of 297. The
    // clamp also keeps asin within its domain.
    double closing = std::clamp(-s.y_m / (20.0 * v), -0.64, 0.64);
    return Wrap360(270 + Deg(std::asin(closing)));
  }
};

}  // namespace

DemoFlight::DemoFlight() {
  Pilot pilot;
  samples_.push_back(pilot.s);
  // A safety bound: the circuit takes about seven minutes.
  while (!pilot.Done() && samples_.size() < 20 * 60 * 30) {
    pilot.Step();
    samples_.push_back(pilot.s);
  }
  period_s_ = (samples_.size() - 1) * kStepS;
}

FlightState DemoFlight::StateAt(double t_s) const {
  if (!std::isfinite(t_s)) t_s = 0;
  double t = std::fmod(t_s, period_s_);
  if (t < 0) t += period_s_;
  double pos = t / kStepS;
  auto i = static_cast<std::size_t>(pos);
  // Rounding can put the position on the last sample, for instance when a tiny negative time has
  // the period added; there is no neighbour to mix with then.
  if (i + 1 >= samples_.size()) return samples_.back();
  double f = pos - static_cast<double>(i);
  const FlightState& a = samples_[i];
  const FlightState& b = samples_[i + 1];
  auto mix = [f](double p, double q) { return p + (q - p) * f; };
  FlightState s = a;
  s.x_m = mix(a.x_m, b.x_m);
  s.y_m = mix(a.y_m, b.y_m);
  // Goes the short way through north: halfway from 359 to 1 the wrapped difference is 2, giving 0,
  // where plain mixing would give 180.
  s.heading_deg = Wrap360(a.heading_deg + f * Wrap180(b.heading_deg - a.heading_deg));
  s.bank_deg = mix(a.bank_deg, b.bank_deg);
  s.pitch_deg = mix(a.pitch_deg, b.pitch_deg);
  s.altitude_m = mix(a.altitude_m, b.altitude_m);
  s.vertical_speed_mps = mix(a.vertical_speed_mps, b.vertical_speed_mps);
  s.airspeed_kt = mix(a.airspeed_kt, b.airspeed_kt);
  return s;
}

RadioSettings DemoFlight::RadiosFor(FlightPhase phase) {
  // Tower on the ground and close to the field, approach control on the downwind and base legs.
  bool with_approach = phase == FlightPhase::kDownwind || phase == FlightPhase::kBase;
  // Compares enumerators by order, so a phase inserted between downwind and flare would squawk
  // 4521 as well.
  bool squawking = phase >= FlightPhase::kDownwind && phase <= FlightPhase::kFlare;
  RadioSettings r{};
  r.com1_mhz = with_approach ? 124.35 : 118.05;
  r.com1_standby_mhz = with_approach ? 118.05 : 124.35;
  r.com2_mhz = 127.25;
  r.nav1_mhz = 110.30;
  r.nav2_mhz = 114.50;
  r.adf_khz = 350.0;
  r.squawk = squawking ? 4521 : 1200;
  r.nav1_course_deg = 270;
  r.nav2_course_deg = 210;
  return r;
}

NavReadings DemoFlight::NavFor(const FlightState& s) {
  NavReadings n{};
  // Localizer: angle off the centreline seen from the antenna beyond the far end.
  double off_deg = Deg(std::atan2(s.y_m, s.x_m - kLocalizerX));
  // North of the centreline means right of it when flying west, so the sign flips: 1 degree north
  // reads -0.4, course to the left.
  n.nav1_deviation = std::clamp(-off_deg / kLocalizerFullScaleDeg, -1.0, 1.0);
  n.glideslope =
      std::clamp((GlidePathAngle(s) - kGlidePathDeg) / kGlideslopeFullScaleDeg, -1.0, 1.0);
  n.nav2_deviation = Nav2Deviation(s, RadiosFor(s.phase).nav2_course_deg);
  n.adf_relative_deg = Wrap360(BearingTo(s.x_m, s.y_m, kBeaconX, kBeaconY) - s.heading_deg);
  return n;
}

double DemoFlight::Nav2Deviation(const FlightState& s, double course_deg) {
  // VOR: the radial the aircraft is on against the selected course, TO or FROM.
  double radial = BearingTo(kVorX, kVorY, s.x_m, s.y_m);
  double from = Wrap180(radial - course_deg);
  // Beyond 90 degrees the aircraft is on the TO side and is measured from the reciprocal. With
  // course 210, radial 215 gives -5 directly, and radial 25 gives 175, then Wrap180(-5), so both
  // read -0.5.
  double needle = std::fabs(from) <= 90 ? -from : Wrap180(from - 180);
  return std::clamp(needle / kVorFullScaleDeg, -1.0, 1.0);
}

void DemoFlight::WriteArea(double t_s, DataArea& area) const {
  FlightState s = StateAt(t_s);
  WriteHeading(s.heading_deg, area);
  WriteBank(s.bank_deg, area);
  WritePitch(s.pitch_deg, area);
  WriteAltitude(s.altitude_m, area);
  WriteAirspeed(s.airspeed_kt, area);
  WriteVerticalSpeed(s.vertical_speed_mps, area);

  RadioSettings r = RadiosFor(s.phase);
  EncodeRadioMhz(r.com1_mhz, sim_values::kCom1, area);
  EncodeRadioMhz(r.com1_standby_mhz, sim_values::kCom1Standby, area);
  EncodeRadioMhz(r.com2_mhz, sim_values::kCom2, area);
  EncodeRadioMhz(r.nav1_mhz, sim_values::kNav1, area);
  EncodeRadioMhz(r.nav2_mhz, sim_values::kNav2, area);
  EncodeTransponder(r.squawk, area);
  EncodeAdfKhz(r.adf_khz, area);
  WriteDegrees16(sim_values::kNav1Course, r.nav1_course_deg, area);
  WriteDegrees16(sim_values::kNav2Course, r.nav2_course_deg, area);

  NavReadings n = NavFor(s);
  WriteDeviation(sim_values::kNav1Deviation, n.nav1_deviation, area);
  WriteDeviation(sim_values::kNav1Glideslope, n.glideslope, area);
  WriteDeviation(sim_values::kNav2Deviation, n.nav2_deviation, area);
  WriteAdfBearing(n.adf_relative_deg, area);
  // The ADF card is kept turned to the heading, so the needle reads the magnetic bearing.
  WriteDegrees16(sim_values::kAdfCard, s.heading_deg, area);
}

namespace {

// The settings a pilot makes: a display's write to them is kept for the rest of the flight
// (the demo flies the aircraft; it does not reset the radios or the courses).
constexpr const SimValue* kPilotSettings[] = {
    &sim_values::kCom1,       &sim_values::kCom1Standby,  &sim_values::kCom2,
    &sim_values::kNav1,       &sim_values::kNav2,         &sim_values::kTransponder,
    &sim_values::kAdfMain,    &sim_values::kAdfExtension, &sim_values::kNav1Course,
    &sim_values::kNav2Course, &sim_values::kAdfCard,
};

bool IsPilotSetting(std::uint32_t offset) {
  return std::any_of(std::begin(kPilotSettings), std::end(kPilotSettings), [&](const SimValue* v) {
    return offset >= v->offset && offset < v->offset + v->width;
  });
}

class DemoFlightSource : public ValueSource, private AreaWriteHook {
 public:
  bool Update(double now_s, DataArea& area, std::string&) override {
    // Reads only samples fixed at construction, so it needs no lock; the mutex covers just the
    // kept bytes.
    flight_.WriteArea(now_s, area);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [offset, byte] : kept_) area.SetU8(offset, byte);
    if (kept_.contains(sim_values::kNav2Course.offset)) {
      // The VOR needle answers the course the pilot set.
      const double course = area.GetU16(sim_values::kNav2Course.offset) % 360;
      WriteDeviation(sim_values::kNav2Deviation,
                     DemoFlight::Nav2Deviation(flight_.StateAt(now_s), course), area);
    }
    return true;
  }
  AreaWriteHook* WriteHook() override { return this; }

 private:
  // kApply lets the write into the area now; keeping the bytes makes later Updates repeat it.
  // Bytes outside the pilot settings are applied but not kept, so the flight's next values replace
  // those it writes.
  WriteVerdict OnAreaWrite(const AreaWrite& write, const DataArea&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint32_t i = 0; i < write.count; ++i) {
      // In 32 bits an offset near the top of the range could wrap round to a small valid one; the
      // 64-bit sum is checked before it is narrowed.
      const std::uint64_t at = std::uint64_t{write.offset} + i;
      if (at < kAreaBytes && IsPilotSetting(static_cast<std::uint32_t>(at))) {
        kept_[static_cast<std::uint32_t>(at)] = write.bytes[i];
      }
    }
    return WriteVerdict::kApply;
  }

  DemoFlight flight_;
  std::mutex mutex_;  // kept_: the displays' threads write it, the source's loop reads it
  std::map<std::uint32_t, std::uint8_t> kept_;
};

}  // namespace

std::unique_ptr<ValueSource> MakeDemoFlight() { return std::make_unique<DemoFlightSource>(); }
