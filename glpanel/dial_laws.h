#pragma once
// The dial laws: how far each needle, card and plane moves for what it shows, and where the
// panels stand their instruments. The panels turn and move their layers by these numbers and the
// picture generator places the dials' markings by them, so a needle points at the marking of the
// value it shows. Header only and free of GL, so the picture generator builds on its own.
//
// Turns are in degrees as the panels hand them to the rotation: positive turns counter-clockwise
// on screen, so a turn of 360 - x shows x degrees clockwise from 12 o'clock. Positions are
// model-view units; every gauge quad is two units wide.

#include <cstdint>

namespace dial {

inline constexpr double kFullTurn = 360.0;

// Heading, bank and pitch: degrees = raw / 10000 * 360 / 429673.6768. The divisor is the
// panels' own, a little over 2^32 / 10000, so the rule yields about 0.04 % less than
// raw * 360 / 2^32.
inline constexpr double kAngleRawStep = 10000.0;
inline constexpr double kAngleStepsPerTurn = 429673.6768;

// Altimeter: the altitude arrives in whole metres and is shown in feet, by three pointers: the
// 100 ft needle turns once per 1,000 ft, the 1,000 ft needle once per 10,000 ft and the thin
// 10,000 ft pointer once per 100,000 ft. The dial reads from -1,000 to 50,000 ft; beyond, the
// pointers rest at the end of that range.
inline constexpr double kFeetPerMetre = 1.0 / 0.3048;  // the exact foot: true to 50,000 ft
inline constexpr double kHundredsNeedleFeetPerTurn = 1000.0;       // barramiles
inline constexpr double kThousandsNeedleFeetPerTurn = 10000.0;     // barracien
inline constexpr double kTenThousandsPointerFeetPerTurn = 100000.0;  // barradiezmil
inline constexpr std::int32_t kAltimeterLowestFeet = -1000;
inline constexpr std::int32_t kAltimeterHighestFeet = 50000;

// Airspeed: knots * 128 from the simulator; the needle turns 1.5 degrees a knot, 240 kt a turn.
inline constexpr double kAirspeedRawPerKnot = 128.0;
inline constexpr double kAirspeedDegreesPerKnot = 1.5;
// The dial's top mark; faster, the needle rests on the stop there.
inline constexpr std::int32_t kAirspeedTopKnots = 220;
inline constexpr std::int32_t kAirspeedStopDegrees = 330;  // 220 kt at 1.5 degrees a knot

// Vertical speed: the needle rests at 9 o'clock and turns clockwise by raw / 17 degrees. The
// simulator sends metres a second * 256, so 2,000 ft/min (the dial's last mark either way,
// 10.16 m/s) is 153 degrees; beyond, the needle rests on the stop there.
inline constexpr double kVsiRawPerDegree = 17.0;
inline constexpr std::int32_t kVsiRestTurn = 90;
inline constexpr std::int32_t kVsiTopDegrees = 153;
inline constexpr std::int32_t kVsiBottomDegrees = -153;

// Attitude: the horizon plane moves one unit for 50 degrees of pitch, held to +-26 degrees.
inline constexpr double kPitchDegreesPerUnit = 50.0;
inline constexpr std::int32_t kPitchLimitDegrees = 26;

// Turn coordinator: the plane symbol follows the bank up to 30 degrees either way.
inline constexpr float kTurnLimitDegrees = 30.0f;

// VOR & ADF: the bearing is 0 ... 65535 for a turn; a deviation byte turns its bar by
// deflection / 4.23 degrees, the glideslope byte by deflection / 4 degrees. Full scale, on the
// last dot, is a deflection of 127 either way; beyond, the bar rests there.
inline constexpr double kFullScaleDeflection = 127;
inline constexpr double kBearingRawPerTurn = 65536.0;
inline constexpr double kCourseStepsPerDegree = 4.23;
inline constexpr double kGlideStepsPerDegree = 4.0;
inline constexpr std::int32_t kAdfNeedleRestTurn = 180;  // the needle bitmap points down
inline constexpr std::int32_t kGlideBarRestTurn = 90;    // the course bar laid level

// The turns the laws give, shared by the panels (whole-number values) and the generator's
// composed previews (any value).
constexpr double HundredsNeedleTurn(double feet) {
  return kFullTurn - feet * kFullTurn / kHundredsNeedleFeetPerTurn;
}
constexpr double ThousandsNeedleTurn(double feet) {
  return kFullTurn - feet * kFullTurn / kThousandsNeedleFeetPerTurn;
}
constexpr double TenThousandsPointerTurn(double feet) {
  return kFullTurn - feet * kFullTurn / kTenThousandsPointerFeetPerTurn;
}
// A needle or card shown `degrees` clockwise from 12 o'clock.
constexpr double ClockwiseTurn(double degrees) { return kFullTurn - degrees; }
constexpr double VsiNeedleTurn(double degrees) { return kVsiRestTurn - degrees; }
// The horizon plane's shift for a pitch, in units (nose up moves it up).
constexpr double PitchShift(double degrees) { return degrees / kPitchDegreesPerUnit; }
// The ADF needle pointing `bearing` degrees clockwise from 12 o'clock.
constexpr double AdfNeedleTurn(double bearing) { return kAdfNeedleRestTurn - bearing; }
// The course and glideslope bars for a signed deflection.
constexpr double FullScaleHeld(double deflection) {
  return deflection > kFullScaleDeflection    ? kFullScaleDeflection
         : deflection < -kFullScaleDeflection ? -kFullScaleDeflection
                                              : deflection;
}
constexpr double CourseBarTurn(double deflection) {
  return FullScaleHeld(deflection) / kCourseStepsPerDegree;
}
constexpr double GlideBarTurn(double deflection) {
  return kGlideBarRestTurn - FullScaleHeld(deflection) / kGlideStepsPerDegree;
}

// The cases: what moves in an instrument stays inside the inner rim of its bezel, this many
// units from its centre (the six-pack's quads are two units wide, the VOR & ADF instruments
// stand 1.4 units apart).
inline constexpr double kSixpackCaseRadius = 112.0 / 128.0;
inline constexpr double kVorCaseRadius = 84.0 / 128.0;

// Where the instruments stand: the centre of each instrument's quads, and its depth.
struct PanelPoint {
  double x, y;
};

// Six-pack: three columns, two rows, tiling a 6 by 4 area.
inline constexpr double kSixpackDepth = -6;
inline constexpr PanelPoint kAirspeedCentre{-2, 1};
inline constexpr PanelPoint kAttitudeCentre{0, 1};
inline constexpr PanelPoint kAltimeterCentre{2, 1};
inline constexpr PanelPoint kTurnCentre{-2, -1};
inline constexpr PanelPoint kHeadingCentre{0, -1};
inline constexpr PanelPoint kVsiCentre{2, -1};

// VOR & ADF: gauges at depth -5 stand 1.4 units apart; the knobs are nearer, at depth -4, so
// their positions are in the nearer plane's units.
inline constexpr double kVorDepth = -5;
inline constexpr double kKnobDepth = -4;
inline constexpr PanelPoint kAdfCentre{1, 0.7};
inline constexpr PanelPoint kUpperVorCentre{-1, 0.7};
inline constexpr PanelPoint kLowerVorCentre{-1, -0.7};
inline constexpr PanelPoint kUpperCourseBarPivot{-1, 1.2};  // half a unit above the centre
inline constexpr PanelPoint kLowerCourseBarPivot{-1, -0.2};
inline constexpr PanelPoint kGlideBarPivot{-1.5, 0.7};  // half a unit left of the centre
inline constexpr PanelPoint kAdfKnob{0.43, 0.17};
inline constexpr PanelPoint kUpperObsKnob{-1.52, 0.18};  // before the hidden buttons move it
inline constexpr PanelPoint kLowerObsKnob{-1.52, -1.189997};

}  // namespace dial
