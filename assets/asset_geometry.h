#pragma once
// Geometry shared by the picture generator and its checks. Every dial marking is placed from
// these numbers, which are the panels' dial laws seen from the bitmap's side, so that a needle
// turned by a panel points at the marking of the value it shows.
//
// Dial angles here are degrees clockwise from 12 o'clock, seen on the upright picture. Pixel
// coordinates are measured from the picture's top-left corner; the pivot of every layer is the
// bitmap's centre.

#include <array>
#include <cmath>

#include "glpanel/dial_laws.h"

namespace asset_geometry {

constexpr int kBitmapSize = 256;
constexpr double kCentre = 128.0;         // the quad's centre: the pivot of every layer
constexpr double kPixelsPerUnit = 128.0;  // a 256-px bitmap spans the two-unit gauge quad
constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x;
  double y;
};

// The point at `radius` px from the centre in direction `angle_cw` (degrees clockwise from up).
inline Point Polar(double radius, double angle_cw) {
  const double a = angle_cw * kPi / 180.0;
  return {kCentre + radius * std::sin(a), kCentre - radius * std::cos(a)};
}

// Airspeed: the panel turns the needle clockwise by S = 1.5 degrees per knot from 12 o'clock.
using dial::kAirspeedDegreesPerKnot;
// A light single's speeds.
constexpr double kFlapArcLowKt = 40;     // stall, flaps down
constexpr double kFlapArcHighKt = 85;    // maximum flap extension speed
constexpr double kGreenArcLowKt = 50;    // stall, clean
constexpr double kGreenArcHighKt = 130;  // maximum structural cruising speed
constexpr double kYellowArcHighKt = 160;
constexpr double kNeverExceedKt = 160;  // red line
constexpr double kAirspeedFirstTickKt = 40;
constexpr double kAirspeedLastTickKt = dial::kAirspeedTopKnots;
static_assert(kAirspeedLastTickKt * kAirspeedDegreesPerKnot == dial::kAirspeedStopDegrees);
inline double AirspeedAngle(double knots) { return knots * kAirspeedDegreesPerKnot; }

// Altimeter: the 100 ft needle one turn per 1,000 ft, the 1,000 ft needle one per 10,000 ft,
// the 10,000 ft pointer one per 100,000 ft; digits 0 to 9 every 36 degrees.
inline double AltimeterDigitAngle(int digit) { return 36.0 * digit; }
constexpr double kTenThousandsTipInner = 94;  // the pointer's triangle, out to the dial's edge
constexpr double kTenThousandsTipOuter = 111;

// Vertical speed: the panel rotates the needle by 90 - V (counter-clockwise positive), so it
// rests at 9 o'clock and V = raw / 17 degrees turn it clockwise; the peer sends m/s x 256.
constexpr double kMetresPerFoot = 0.3048;
constexpr double kVsiRawPerMetrePerSecond = 256.0;
using dial::kVsiRawPerDegree;
constexpr double kVsiDegreesPerFpm =
    kMetresPerFoot / 60.0 * kVsiRawPerMetrePerSecond / kVsiRawPerDegree;
constexpr double kVsiMaxMarkFpm = 2000;
constexpr double kVsiMinorStepFpm = 100;
constexpr double kVsiMajorStepFpm = 500;
inline double VsiAngle(double fpm) { return 270.0 + fpm * kVsiDegreesPerFpm; }
// The needle's stops lie on the last marks.
static_assert(dial::kVsiTopDegrees == static_cast<int>(kVsiMaxMarkFpm * kVsiDegreesPerFpm + 0.5));
static_assert(dial::kVsiBottomDegrees == -dial::kVsiTopDegrees);

// Attitude: the plane moves P / 50 units for P degrees, 2.56 px per degree on the bitmap; a
// nose-up line at theta degrees lies theta * 2.56 px above the horizon.
constexpr double kPitchUnitsPerDegree = 1.0 / dial::kPitchDegreesPerUnit;
constexpr double kPixelsPerPitchDegree = kPitchUnitsPerDegree * kPixelsPerUnit;  // 2.56
constexpr std::array<int, 5> kLadderDegrees = {5, 10, 15, 20, 25};
inline double PitchLineRow(double nose_up_deg) {
  return kCentre - nose_up_deg * kPixelsPerPitchDegree;
}
constexpr std::array<int, 6> kBankMarks = {0, 10, 20, 30, 45, 60};
constexpr double kHorizonWindowRadius = 90;  // the sky and ground show inside this circle (1.36)
constexpr double kBankInnerRadius = 93;
constexpr double kBankOuterRadius = 111;
constexpr double kBezelInnerRadius = dial::kSixpackCaseRadius * kPixelsPerUnit;
constexpr double kBezelOuterRadius = 126;
// The sky and ground disc that moves and turns. Its bitmap is twice as wide as the others, drawn
// on a quad twice as wide (the same 128 px a unit), so that moved by the largest pitch along any
// bank it still fills the whole case; the rest of the bitmap is black.
constexpr int kHorizonPlaneSize = 2 * kBitmapSize;
constexpr double kHorizonPlaneQuadUnits = 4.0;
constexpr double kHorizonPlaneRadius = 200;
static_assert(kHorizonPlaneQuadUnits * kPixelsPerUnit == kHorizonPlaneSize);
static_assert(kHorizonPlaneRadius >=
              kBezelInnerRadius + dial::kPitchLimitDegrees * kPixelsPerPitchDegree + 4);
static_assert(kHorizonPlaneRadius < kHorizonPlaneSize / 2.0 - 2);
// Where a point of the other bitmaps' 256-px frame lies on the horizon plane's bitmap: the two
// share their centre.
constexpr double kHorizonPlaneInset = (kHorizonPlaneSize - kBitmapSize) / 2.0;

// Turn coordinator: the plane symbol turns with the bank, stopped at 30 degrees; its wing tips
// lie on the level marks at 9 and 3 o'clock and on L and R at 30 degrees below them.
constexpr double kTurnLimitDeg = dial::kTurnLimitDegrees;
constexpr double kTurnWingRadius = 88;

// VOR & ADF panel: instruments stand 1.4 units apart, so each is drawn within 84 px.
constexpr double kVorRadius = dial::kVorCaseRadius * kPixelsPerUnit;
constexpr double kVorCardRadius = 72;
// Course bar pivot above the centre, glideslope bar pivot left of it.
constexpr double kCoursePivotAbovePx =
    (dial::kUpperCourseBarPivot.y - dial::kUpperVorCentre.y) * kPixelsPerUnit;
constexpr double kGlidePivotLeftPx =
    (dial::kUpperVorCentre.x - dial::kGlideBarPivot.x) * kPixelsPerUnit;
constexpr double kCourseDegreesPerStep = 1.0 / dial::kCourseStepsPerDegree;  // bar turn a step
constexpr double kGlideDegreesPerStep = 1.0 / dial::kGlideStepsPerDegree;
constexpr double kFullDeflection = dial::kFullScaleDeflection;  // deviation at full scale
constexpr int kDeviationDots = 5;        // dots each side, full scale on the last
// Horizontal offset at the instrument's centre of a course bar turned by `deg` degrees.
inline double CourseOffsetPx(double deg) {
  return kCoursePivotAbovePx * std::tan(deg * kPi / 180.0);
}

// Radio picture: 320 x 240, each label's rectangle in pixels (twips / 15).
constexpr int kRadioWidth = 320;
constexpr int kRadioHeight = 240;
struct PixelRect {
  const char* label;  // the control that lies over the box
  const char* word;   // the printed word beside the box
  int x, y, w, h;
};
constexpr std::array<PixelRect, 6> kRadioBoxes = {{
    {"Label4", "COM1", 88, 32, 65, 25},
    {"Label5", "NAV1", 216, 32, 65, 17},
    {"comu2(0)", "COM2", 88, 88, 65, 25},
    {"nav2(1)", "NAV2", 216, 88, 65, 25},
    {"nav2(0)", "TRANSPONDER", 216, 136, 65, 25},
    {"nav2(3)", "ADF", 216, 184, 65, 25},
}};
constexpr int kRadioBoxMargin = 2;  // black around each label's rectangle

}  // namespace asset_geometry
