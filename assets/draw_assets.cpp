// Draws every picture the programs load: the instrument bitmaps of the three panels and the
// radio stack picture. Usage: draw_assets <output folder> [--sheet <png>] [--preview <folder>]
//
// Layers are added onto each other by the panels, so black means "let what is beneath show";
// masks multiply, so white keeps what is beneath. Every marking is placed from the constants in
// asset_geometry.h, which the panels' conversions also follow.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "assets/asset_files.h"
#include "assets/asset_geometry.h"

namespace {

using namespace asset_geometry;

// Paints dial faces, needles and masks with cairo, writes them as bitmaps plus one JPEG, and on
// request stacks the same images into check pictures. The main function looks up a painter by file
// name, hands it a fresh black Canvas and keeps that Canvas alive, because the Images map only
// borrows its surface. Painters work in a 256-px frame about the centre (128, 128) through small
// helpers for ticks, arcs, polygons and text. Compose later looks images up by name, so every
// instrument bitmap has to be drawn before the contact sheet or the previews are made.
struct Rgb {
  double r, g, b;
};

constexpr Rgb kWhite{0.96, 0.96, 0.96};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMaskKeep{1, 1, 1};  // a mask's white must be full white to keep what is beneath
constexpr Rgb kOrange{1.0, 0.58, 0.05};
constexpr Rgb kArcGreen{0.10, 0.78, 0.18};
constexpr Rgb kArcYellow{0.98, 0.82, 0.08};
constexpr Rgb kArcRed{0.92, 0.10, 0.08};
constexpr Rgb kNeedle{0.97, 0.97, 0.97};
constexpr Rgb kAdfNeedle{1.0, 0.74, 0.10};
// Radians per degree. The angle helpers here and in the geometry header speak degrees, while
// cairo_arc and cairo_rotate take radians.
constexpr double kDeg = kPi / 180.0;

// One drawing surface with the font settings fixed, so that output does not depend on the
// desktop's font configuration.
class Canvas {
 public:
  // RGB24 stores each pixel in a 32-bit word with the top byte unused, which Rgb8 relies on. The
  // closing fill makes black the starting state, so whatever a painter leaves untouched adds
  // nothing when layers are summed.
  Canvas(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
    cr_ = cairo_create(surface_);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    // With metrics hinting off, text extents are not rounded to whole pixels, so Text can centre a
    // label at a fractional position.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fo);
    cairo_font_options_destroy(fo);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    Fill(kBlack);
  }
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // The destructor releases both cairo handles, so a copied Canvas would release them twice. Code
  // that must pass ownership on holds the Canvas in a unique_ptr, as main does.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  // The surface stays owned by this Canvas. A pointer taken from here, such as those in the Images
  // map, is valid only while the Canvas lives.
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

  void Fill(Rgb c) {
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  // Pixels top row first, red, green, blue.
  std::vector<std::uint8_t> Rgb8() {
    // Pending drawing has to reach memory before the pixel data is read directly.
    cairo_surface_flush(surface_);
    const int w = width(), h = height(), stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      // Rows are stride bytes apart, not width times four by assumption. Each pixel is read as one
      // native-endian word, 0x00RRGGBB, so the shifts below pick out the right channel on either
      // byte order.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &out[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = (row[x] >> 16) & 0xFF;
        p[1] = (row[x] >> 8) & 0xFF;
        p[2] = row[x] & 0xFF;
      }
    }
    return out;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void SetColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A radial stroke from r0 to r1 px in direction `angle` (clockwise from 12 o'clock).
void Tick(cairo_t* cr, double angle, double r0, double r1, double width, Rgb c) {
  // Polar puts the ends on the ray from the bitmap's centre: angle 90 from 90 to 110 px runs from
  // (218, 128) to (238, 128). The butt cap keeps the stroke from reaching past r0 and r1, so ticks
  // can be laid out against neighbouring arcs exactly.
  const Point a = Polar(r0, angle), b = Polar(r1, angle);
  cairo_save(cr);
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// An arc at radius r from angle a0 to a1 (clockwise from 12 o'clock).
void ArcBand(cairo_t* cr, double r, double a0, double a1, double width, Rgb c) {
  cairo_save(cr);
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // The current path is not part of what cairo_save and cairo_restore keep, and cairo_show_text
  // leaves a current point behind. Without a new path, cairo_arc would draw a line from that point
  // to the start of the arc.
  cairo_new_path(cr);
  // Cairo measures angles clockwise on screen from 3 o'clock, hence the 90 degrees taken off: a
  // dial angle of 60 becomes -30. The width straddles r, so a 6 px band at 105 covers 102 to 108.
  // Cairo adds full turns when a1 is below a0, so the band runs clockwise from a0.
  cairo_arc(cr, kCentre, kCentre, r, (a0 - 90) * kDeg, (a1 - 90) * kDeg);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Disc(cairo_t* cr, double x, double y, double r, Rgb c) {
  cairo_save(cr);
  SetColour(cr, c);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The default round cap extends each end by half the width. Callers that need the line to stop
// exactly at its end points pass the butt cap.
void Segment(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Rgb c,
             cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND) {
  cairo_save(cr);
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, cap);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Only builds the closed path and leaves filling or stroking to the caller. Either of those
// consumes the path, which is why GrownPolygon builds it a second time.
void PolygonPath(cairo_t* cr, const std::vector<Point>& pts) {
  cairo_new_path(cr);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i == 0)
      cairo_move_to(cr, pts[i].x, pts[i].y);
    else
      cairo_line_to(cr, pts[i].x, pts[i].y);
  }
  cairo_close_path(cr);
}

void Polygon(cairo_t* cr, const std::vector<Point>& pts, Rgb c) {
  cairo_save(cr);
  SetColour(cr, c);
  PolygonPath(cr, pts);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A filled polygon widened by `grow` px on every side (for masks that must cover it).
void GrownPolygon(cairo_t* cr, const std::vector<Point>& pts, Rgb c, double grow) {
  Polygon(cr, pts, c);
  if (grow <= 0) return;
  cairo_save(cr);
  SetColour(cr, c);
  // A stroke is centred on the outline, so a width of twice `grow` puts `grow` px outside it. The
  // round join keeps sharp corners from spiking further out than that.
  cairo_set_line_width(cr, 2 * grow);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  PolygonPath(cr, pts);
  cairo_stroke(cr);
  cairo_restore(cr);
}

enum class Align { kCentre, kLeft, kRight };

// Text whose ink box is centred vertically on y; horizontally centred on, starting at or ending
// at x.
void Text(cairo_t* cr, const std::string& s, double x, double y, double size, Rgb c,
          Align align = Align::kCentre) {
  cairo_save(cr);
  cairo_set_font_size(cr, size);
  // Extents give the ink box relative to the text origin, with y_bearing negative for ink above
  // the baseline. Ink 10 px high with a bearing of -10, centred on y = 100, gets its baseline at
  // 100 - 5 + 10 = 105. Subtracting x_bearing likewise places the ink itself, not the origin,
  // against x.
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  double left = x - e.width / 2 - e.x_bearing;
  if (align == Align::kLeft) left = x - e.x_bearing;
  if (align == Align::kRight) left = x - e.width - e.x_bearing;
  SetColour(cr, c);
  cairo_move_to(cr, left, y - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

// Text centred at radius r in direction `angle`, turned with it so its top faces outwards, as
// printed on a compass card.
void CardText(cairo_t* cr, const std::string& s, double angle, double r, double size, Rgb c) {
  // The whole frame is turned about the centre and the text is then set upright at 12 o'clock. A
  // positive cairo rotation is clockwise on screen, so angle 90 with r = 70 puts the label at
  // (198, 128) with its top facing right.
  cairo_save(cr);
  cairo_translate(cr, kCentre, kCentre);
  cairo_rotate(cr, angle * kDeg);
  cairo_translate(cr, -kCentre, -kCentre);
  Text(cr, s, kCentre, kCentre - r, size, c);
  cairo_restore(cr);
}

// The instrument case: a round metal bezel between two radii, and four screws in the corners.
void Bezel(cairo_t* cr, double r_in, double r_out, bool screws) {
  cairo_save(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, kCentre - r_out, 0, kCentre + r_out);
  cairo_pattern_add_color_stop_rgb(g, 0.0, 0.55, 0.55, 0.57);
  cairo_pattern_add_color_stop_rgb(g, 0.5, 0.30, 0.30, 0.32);
  cairo_pattern_add_color_stop_rgb(g, 1.0, 0.16, 0.16, 0.17);
  cairo_set_source(cr, g);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre, r_out, 0, 2 * kPi);
  // Running the inner circle the opposite way cancels the winding inside it, so the fill leaves a
  // hole. The hole has to stay black, because the dial, card or horizon in it is added from other
  // layers or drawn afterwards.
  cairo_arc_negative(cr, kCentre, kCentre, r_in, 2 * kPi, 0);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // A thin bright lip on the inner edge, as light catches the glass rim.
  cairo_set_line_width(cr, 2);
  cairo_set_source_rgb(cr, 0.62, 0.62, 0.64);
  cairo_new_path(cr);
  // Two px wide at r_in + 1, the lip covers r_in to r_in + 2 and does not reach into the opening.
  cairo_arc(cr, kCentre, kCentre, r_in + 1, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_restore(cr);
  if (!screws) return;
  // The screw centres lie about 156 px from the middle (110 px each way), so with a 9 px radius
  // they clear the bezel, whose outer radius is 126 where screws are asked for.
  for (const Point p : {Point{18, 18}, Point{238, 18}, Point{18, 238}, Point{238, 238}}) {
    cairo_save(cr);
    cairo_pattern_t* s = cairo_pattern_create_radial(p.x - 3, p.y - 3, 1, p.x, p.y, 9);
    cairo_pattern_add_color_stop_rgb(s, 0, 0.70, 0.70, 0.72);
    cairo_pattern_add_color_stop_rgb(s, 1, 0.25, 0.25, 0.27);
    cairo_set_source(cr, s);
    cairo_new_path(cr);
    cairo_arc(cr, p.x, p.y, 9, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(s);
    cairo_restore(cr);
    Segment(cr, p.x - 6, p.y + 3, p.x + 6, p.y - 3, 2.5, Rgb{0.08, 0.08, 0.08},
            CAIRO_LINE_CAP_BUTT);
  }
}

// ---- six-pack ---------------------------------------------------------------------------

void DrawAirspeedDial(Canvas& cv) {
  // Coloured arcs go down first, scale ticks over them and the red line last, since painting
  // within one bitmap covers what is there instead of adding to it. The white arc fills 95 to 99
  // px and the green and yellow 102 to 108, so the two bands stay apart.
  cairo_t* cr = cv.cr();
  Bezel(cr, kBezelInnerRadius, kBezelOuterRadius, true);
  ArcBand(cr, 97, AirspeedAngle(kFlapArcLowKt), AirspeedAngle(kFlapArcHighKt), 4, kWhite);
  ArcBand(cr, 105, AirspeedAngle(kGreenArcLowKt), AirspeedAngle(kGreenArcHighKt), 6, kArcGreen);
  ArcBand(cr, 105, AirspeedAngle(kGreenArcHighKt), AirspeedAngle(kYellowArcHighKt), 6, kArcYellow);
  // The steps are whole numbers and exact in a double, so comparing fmod with zero is reliable.
  // Every second tick is a long one, reaching in from 108 to 90 px across both arc bands.
  for (double kt = kAirspeedFirstTickKt; kt <= kAirspeedLastTickKt; kt += 5) {
    const bool major = std::fmod(kt, 10) == 0;
    Tick(cr, AirspeedAngle(kt), major ? 90 : 100, 108, major ? 2.5 : 2, kWhite);
  }
  Tick(cr, AirspeedAngle(kNeverExceedKt), 88, 110, 3.5, kArcRed);
  // At 1.5 degrees a knot the labels run from 60 degrees for 40 kt to 330 degrees for 220 kt.
  // Three-digit numbers are set smaller so they take less room on the ring. The upper limit is
  // written here and does not follow kAirspeedLastTickKt.
  for (int kt = 40; kt <= 220; kt += 20) {
    const Point p = Polar(74, AirspeedAngle(kt));
    Text(cr, std::to_string(kt), p.x, p.y, kt >= 100 ? 15 : 17, kWhite);
  }
  Text(cr, "AIRSPEED", kCentre, 98, 10, kWhite);
  Text(cr, "KNOTS", kCentre, 160, 10, kWhite);
}

void DrawAltimeterDial(Canvas& cv) {
  cairo_t* cr = cv.cr();
  Bezel(cr, kBezelInnerRadius, kBezelOuterRadius, true);
  // Fifty ticks stand 7.2 degrees apart, which is 20 ft on the needle that makes one turn per
  // 1,000 ft. Every fifth falls on a multiple of 36 degrees, where AltimeterDigitAngle puts the
  // digits.
  for (int i = 0; i < 50; ++i) {
    const double a = i * 360.0 / 50;
    if (i % 5 == 0)
      Tick(cr, a, 90, 110, 3, kWhite);
    else
      Tick(cr, a, 101, 110, 2, kWhite);
  }
  for (int d = 0; d <= 9; ++d) {
    const Point p = Polar(75, AltimeterDigitAngle(d));
    Text(cr, std::to_string(d), p.x, p.y, 22, kWhite);
  }
  Text(cr, "ALT", kCentre, 92, 11, kWhite);
  Text(cr, "100 FEET", kCentre, 168, 9, kWhite);
  // The barometric setting window.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.57);
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, 146, 120, 38, 16);
  cairo_stroke(cr);
  cairo_restore(cr);
  Text(cr, "29.92", 165, 128, 9, kWhite);
}

// A needle pointing straight up from the centre: a shaft, a pointed tip, a counterweight and a
// hub. `head` widens the tip into an arrow.
void DrawNeedle(Canvas& cv, double length, double shaft, double tail, double head, Rgb c, Rgb hub) {
  cairo_t* cr = cv.cr();
  const double x = kCentre, y = kCentre;
  // The tip takes at least 14 px, or more for a wide head. Length 108 with head 3 starts the tip
  // at 94. Length 90 with head 14 takes 22.4 px and starts it at 67.6, where the jump from a 7 px
  // shaft to a 14 px head forms the arrow's shoulders.
  const double tip_start = length - std::max(14.0, head * 1.6);
  Polygon(cr,
          {{x - shaft / 2, y + tail},
           {x - shaft / 2, y - tip_start},
           {x - head / 2, y - tip_start},
           {x, y - length},
           {x + head / 2, y - tip_start},
           {x + shaft / 2, y - tip_start},
           {x + shaft / 2, y + tail}},
          c);
  // The hub is drawn after the blade to cover the pivot and is kept wider than the shaft: radius 7
  // for a 3 px shaft, 9 for a 7 px one.
  Disc(cr, x, y, std::max(7.0, shaft + 2), hub);
  Disc(cr, x, y, 2.5, Rgb{0.15, 0.15, 0.15});
}

// The altimeter's 10,000 ft pointer: a thin shaft from the hub and a triangle whose tip reaches
// the dial's edge, outside the other needles' sweep.
void DrawTenThousandsPointer(Canvas& cv) {
  cairo_t* cr = cv.cr();
  const double x = kCentre, y = kCentre;
  Segment(cr, x, y + 10, x, y - kTenThousandsTipInner, 1.6, kNeedle, CAIRO_LINE_CAP_BUTT);
  Polygon(cr,
          {{x - 7, y - kTenThousandsTipInner},
           {x + 7, y - kTenThousandsTipInner},
           {x, y - kTenThousandsTipOuter}},
          kNeedle);
}

void DrawVerticalSpeedDial(Canvas& cv) {
  cairo_t* cr = cv.cr();
  Bezel(cr, kBezelInnerRadius, kBezelOuterRadius, true);
  // Forty-one ticks from -2000 to 2000 ft/min. At about 0.0765 degrees per ft/min the ends lie 153
  // degrees either side of 9 o'clock, at dial angles 117 and 423. Angles above 360 need no
  // wrapping, as Polar takes their sine and cosine.
  for (double f = -kVsiMaxMarkFpm; f <= kVsiMaxMarkFpm; f += kVsiMinorStepFpm) {
    const bool major = std::fmod(std::fabs(f), kVsiMajorStepFpm) == 0;
    const double r0 = f == 0 ? 86 : major ? 91 : 101;
    Tick(cr, VsiAngle(f), r0, 110, major ? 3 : 2, kWhite);
  }
  const char* labels[] = {"0", ".5", "1", "1.5", "2"};
  for (int i = 0; i <= 4; ++i) {
    // Each label is printed on the climb side and on the descent side, in thousands of feet per
    // minute: i = 3 is 1500 and prints 1.5. Zero is set only once, since a second pass would
    // thicken its antialiased edges.
    for (int sign : {1, -1}) {
      if (i == 0 && sign < 0) continue;
      const Point p = Polar(72, VsiAngle(sign * i * kVsiMajorStepFpm));
      Text(cr, labels[i], p.x, p.y, 17, kWhite);
    }
  }
  Text(cr, "UP", 100, 104, 10, kWhite);
  Text(cr, "DOWN", 100, 152, 10, kWhite);
  Text(cr, "VERTICAL SPEED", 178, 118, 8, kWhite);
  Text(cr, "1000 FT PER MIN", 178, 138, 7.5, kWhite);
}

// Expects the 512-px canvas that main gives this one file. Shifting by the 128 px inset lets it
// use the same centre and PitchLineRow as the 256-px bitmaps, so visible coordinates run from -128
// to 384. The clip set here holds until the final restore and cuts the sky, ground, horizon line
// and ladder to the disc.
void DrawHorizonPlane(Canvas& cv) {
  cairo_t* cr = cv.cr();
  const int n = kBitmapSize;
  // Drawn in the other bitmaps' 256-px frame, about the shared centre of the larger bitmap. A
  // round plane rather than a square: the panels move and turn it, and a square's corners
  // would reach furthest for nothing. The colours go on flat beyond the gradients' ends.
  cairo_save(cr);
  cairo_translate(cr, kHorizonPlaneInset, kHorizonPlaneInset);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre, kHorizonPlaneRadius, 0, 2 * kPi);
  cairo_clip(cr);
  const double lo = -kHorizonPlaneInset, hi = n + kHorizonPlaneInset;
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kCentre);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.05, 0.22, 0.52);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.24, 0.52, 0.86);
  // The gradient spans only rows 0 to 128, while the sky starts at -128. Padding repeats the end
  // colour above row 0; the ground does the same below row 256.
  cairo_pattern_set_extend(sky, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, sky);
  cairo_rectangle(cr, lo, lo, hi - lo, kCentre - lo);
  cairo_fill(cr);
  cairo_pattern_destroy(sky);
  cairo_pattern_t* ground = cairo_pattern_create_linear(0, kCentre, 0, n);
  cairo_pattern_add_color_stop_rgb(ground, 0, 0.50, 0.30, 0.11);
  cairo_pattern_add_color_stop_rgb(ground, 1, 0.26, 0.15, 0.05);
  cairo_pattern_set_extend(ground, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, ground);
  cairo_rectangle(cr, lo, kCentre, hi - lo, hi - kCentre);
  cairo_fill(cr);
  cairo_pattern_destroy(ground);
  Segment(cr, lo + 1, kCentre, hi - 1, kCentre, 2.5, kWhite, CAIRO_LINE_CAP_BUTT);
  for (int deg : kLadderDegrees) {
    for (int sign : {1, -1}) {
      // At 2.56 px a degree, 10 degrees nose-up is drawn at row 102.4 and 10 nose-down at 153.6.
      // Both sides carry the plain number, with no sign.
      const double y = PitchLineRow(sign * deg);
      const bool major = deg % 10 == 0;
      const double half = major ? 30 : 14;
      Segment(cr, kCentre - half, y, kCentre + half, y, 2, kWhite, CAIRO_LINE_CAP_BUTT);
      // Only multiples of ten get the long line and numbers on both ends; 5, 15 and 25 degrees get
      // a short, bare line.
      if (major) {
        const std::string s = std::to_string(deg);
        Text(cr, s, kCentre - half - 10, y, 10, kWhite);
        Text(cr, s, kCentre + half + 10, y, 10, kWhite);
      }
    }
  }
  cairo_restore(cr);
}

// The bank scale's marks on the upper arc; `grow` widens every shape (for its mask).
void DrawBankMarks(cairo_t* cr, Rgb c, double grow) {
  for (int m : kBankMarks) {
    for (int sign : {1, -1}) {
      if (m == 0 && sign < 0) continue;
      const double a = sign * m;
      if (m == 0) {
        // The zero mark is a triangle with its base at 111 px and its apex inwards at 94, towards
        // the index drawn by DrawAttitudeBars.
        const Point apex = Polar(kBankInnerRadius + 1, 0);
        GrownPolygon(cr,
                     {{apex.x, apex.y},
                      {kCentre - 8, kCentre - kBankOuterRadius},
                      {kCentre + 8, kCentre - kBankOuterRadius}},
                     c, grow);
      } else {
        const bool major = m == 30 || m == 60;
        // Marks at 30 and 60 degrees reach from 93 to 111 px, the others only to 103. Growth
        // extends both ends and adds twice itself to the width: with 1.5, the 30 degree mark spans
        // 91.5 to 112.5 and is 6.5 px wide.
        const double r1 = major ? kBankOuterRadius : kBankInnerRadius + 10;
        Tick(cr, a, kBankInnerRadius - grow, r1 + grow, (major ? 3.5 : 2.5) + 2 * grow, c);
      }
    }
  }
}

void DrawBankScale(Canvas& cv) { DrawBankMarks(cv.cr(), kWhite, 0); }

// Uses the same shapes as DrawBankScale, 1.5 px larger, so a moved or added mark changes both
// bitmaps together. The black cut-out wipes the sky beneath, and the scale added on top then shows
// its own colour instead of a sum.
void DrawBankMask(Canvas& cv) {
  cv.Fill(kMaskKeep);
  DrawBankMarks(cv.cr(), kBlack, 1.5);
}

// The fixed aircraft symbol and the bank index; `grow` widens every shape (for its mask).
void DrawAttitudeBars(cairo_t* cr, Rgb c, double grow) {
  // Both the wing segments and the short legs at their inner ends use this width, so the mask's
  // version is wider by `grow` on each side. The round caps grow with it and lengthen the ends
  // too.
  const double w = 5 + 2 * grow;
  for (int sign : {1, -1}) {
    Segment(cr, kCentre + sign * 22, kCentre, kCentre + sign * 64, kCentre, w, c,
            CAIRO_LINE_CAP_ROUND);
    Segment(cr, kCentre + sign * 22, kCentre, kCentre + sign * 22, kCentre + 9, w, c,
            CAIRO_LINE_CAP_ROUND);
  }
  Disc(cr, kCentre, kCentre, 4 + grow, c);
  // The index the bank scale's marks turn against, pointing up at the zero mark.
  const double apex = kCentre - kHorizonWindowRadius + 1;
  GrownPolygon(cr, {{kCentre, apex}, {kCentre - 7, apex + 12}, {kCentre + 7, apex + 12}}, c, grow);
}

void DrawBars(Canvas& cv) { DrawAttitudeBars(cv.cr(), kOrange, 0); }

void DrawBarsMask(Canvas& cv) {
  cv.Fill(kMaskKeep);
  DrawAttitudeBars(cv.cr(), kBlack, 1.5);
}

// Everything outside the 90 px disc stays black. When multiplied, this bitmap therefore clears its
// whole square except the round window.
void DrawPlaneMask(Canvas& cv) { Disc(cv.cr(), kCentre, kCentre, kHorizonWindowRadius, kMaskKeep); }

void DrawAttitudeFace(Canvas& cv) { Bezel(cv.cr(), kBezelInnerRadius, kBezelOuterRadius, true); }

void DrawHeadingBackground(Canvas& cv) {
  Bezel(cv.cr(), kBezelInnerRadius, kBezelOuterRadius, true);
  Text(cv.cr(), "HDG", kCentre, 248, 8, Rgb{0.55, 0.55, 0.57});
}

// A compass card: N at the top, numbers clockwise every 30 degrees, ticks every 5.
void DrawCompassCard(cairo_t* cr, double r_out, double major_len, double minor_len, double text_r,
                     double num_size, double letter_size) {
  // The ticks sit inside r_out and grow inwards, so cards with other tick lengths keep their rim.
  // The heading card has its long ticks from 84 to 102 px and its short ones from 92 to 102.
  for (int a = 0; a < 360; a += 5) {
    const bool major = a % 10 == 0;
    Tick(cr, a, r_out - (major ? major_len : minor_len), r_out, major ? 2.5 : 2, kWhite);
  }
  for (int a = 0; a < 360; a += 30) {
    // Numbers are tens of degrees, so 330 prints as 33. The four multiples of 90 are then replaced
    // by letters in their own size.
    std::string s = std::to_string(a / 10);
    const bool letter = a % 90 == 0;
    if (a == 0) s = "N";
    if (a == 90) s = "E";
    if (a == 180) s = "S";
    if (a == 270) s = "W";
    CardText(cr, s, a, text_r, letter ? letter_size : num_size, kWhite);
  }
}

void DrawHeadingCard(Canvas& cv) { DrawCompassCard(cv.cr(), 102, 18, 10, 70, 17, 20); }

// Despite its file name this image is added, not multiplied, and it is absent from kMaskBitmaps.
// The canvas therefore stays black around the markings, so the card beneath shows through.
void DrawHeadingMask(Canvas& cv) {
  cairo_t* cr = cv.cr();
  // Lubber line at the top of the card and index marks every 45 degrees.
  Polygon(cr, {Polar(103, 0), Polar(113, -4), Polar(113, 4)}, kOrange);
  // Starts at 45 because the orange lubber line already marks 0. The apexes at 104 px lie just
  // beyond the card's 102 px rim, so no mark falls on the turning ticks.
  for (int a = 45; a < 360; a += 45) {
    const Point apex = Polar(104, a), l = Polar(111, a - 3), r = Polar(111, a + 3);
    Polygon(cr, {apex, l, r}, kWhite);
  }
  // The aircraft, seen from above, nose up.
  Segment(cr, kCentre, kCentre - 34, kCentre, kCentre + 30, 5, kOrange);
  Segment(cr, kCentre - 30, kCentre - 6, kCentre + 30, kCentre - 6, 5, kOrange);
  Segment(cr, kCentre - 12, kCentre + 26, kCentre + 12, kCentre + 26, 4, kOrange);
}

void DrawTurnDial(Canvas& cv) {
  cairo_t* cr = cv.cr();
  Bezel(cr, kBezelInnerRadius, kBezelOuterRadius, true);
  // Wing positions: level at 9 and 3 o'clock, a standard-rate turn 30 degrees below them.
  for (double a : {90.0, 270.0}) Tick(cr, a, kTurnWingRadius + 4, 110, 4, kWhite);
  // The lower pair of ticks sits at 120 and 240 degrees, where the symbol's wing tips arrive when
  // it is turned to its stop. Beginning 4 px beyond the tip radius leaves a small gap to the wing.
  for (double a : {90.0 + kTurnLimitDeg, 270.0 - kTurnLimitDeg})
    Tick(cr, a, kTurnWingRadius + 4, 110, 4, kWhite);
  const Point l = Polar(99, 270 - kTurnLimitDeg - 14), r = Polar(99, 90 + kTurnLimitDeg + 14);
  Text(cr, "L", l.x, l.y, 15, kWhite);
  Text(cr, "R", r.x, r.y, 15, kWhite);
  Text(cr, "TURN COORDINATOR", kCentre, 70, 9.5, kWhite);
  Text(cr, "2 MIN", kCentre, 160, 9, kWhite);
  // Inclinometer: a curved glass tube with the ball centred and its two reference wires.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.70, 0.70, 0.72);
  cairo_set_line_width(cr, 2);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre, 66, (155 - 90) * kDeg, (205 - 90) * kDeg);
  // The second arc runs back the other way at the smaller radius, and cairo joins the two with a
  // straight line at one end; closing the path makes the other. The tube spans radii 52 to 66, so
  // its middle is at 59, where the ball is centred.
  cairo_arc_negative(cr, kCentre, kCentre, 52, (205 - 90) * kDeg, (155 - 90) * kDeg);
  cairo_close_path(cr);
  cairo_stroke(cr);
  cairo_restore(cr);
  // Six degrees at 59 px is about 6.2 px sideways, so the wires stand just outside the 6 px ball
  // at rest.
  for (double a : {174.0, 186.0}) Tick(cr, a, 52, 66, 2, kWhite);
  cairo_save(cr);
  cairo_pattern_t* ball =
      cairo_pattern_create_radial(kCentre - 2, kCentre + 56, 1, kCentre, kCentre + 59, 6);
  cairo_pattern_add_color_stop_rgb(ball, 0, 0.95, 0.95, 0.95);
  cairo_pattern_add_color_stop_rgb(ball, 1, 0.45, 0.45, 0.47);
  cairo_set_source(cr, ball);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre + 59, 6, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(ball);
  cairo_restore(cr);
}

// The wings reach exactly kTurnWingRadius either side of the bitmap's centre, the point the layer
// is turned about. Changing the wing length without that constant would part the tips from the
// ticks of DrawTurnDial.
void DrawTurnPlane(Canvas& cv) {
  cairo_t* cr = cv.cr();
  // The aircraft seen from behind, wings level, tips on the level marks.
  Segment(cr, kCentre - kTurnWingRadius, kCentre, kCentre + kTurnWingRadius, kCentre, 5, kWhite);
  Disc(cr, kCentre, kCentre, 10, kWhite);
  Segment(cr, kCentre, kCentre - 8, kCentre, kCentre - 24, 4, kWhite);
  Segment(cr, kCentre - 16, kCentre - 14, kCentre + 16, kCentre - 14, 3, kWhite);
}

// ---- VOR & ADF ---------------------------------------------------------------------------

void DrawVorCard(Canvas& cv) { DrawCompassCard(cv.cr(), kVorCardRadius, 13, 7, 50, 12, 13); }

void DrawVorOverlay(Canvas& cv) {
  cairo_t* cr = cv.cr();
  Bezel(cr, kVorCardRadius + 2, kVorRadius - 2.5, false);
  Polygon(cr,
          {{kCentre, kCentre - kVorCardRadius + 1},
           {kCentre - 6, kCentre - 83},
           {kCentre + 6, kCentre - 83}},
          kWhite);
  // Course deviation dots along the centre row: where a course bar crosses it at each fifth
  // of full scale.
  const double full_deg = kFullDeflection * kCourseDegreesPerStep;
  cairo_save(cr);
  SetColour(cr, kWhite);
  cairo_set_line_width(cr, 2);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre, 5, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_restore(cr);
  for (int k = 1; k <= kDeviationDots; ++k) {
    // The bar swings about a pivot above the centre, so its offset follows the tangent and not the
    // plain angle. Equal fifths of deviation therefore give slightly widening gaps between dots.
    const double dx = CourseOffsetPx(full_deg * k / kDeviationDots);
    Disc(cr, kCentre + dx, kCentre, 2.2, kWhite);
    Disc(cr, kCentre - dx, kCentre, 2.2, kWhite);
  }
  // Glideslope dots on a column right of the centre, where the bar crosses it at each quarter
  // of full scale.
  const double glide_full = kFullDeflection * kGlideDegreesPerStep;
  // The glideslope bar pivots left of the centre, so its height at this column depends on the full
  // distance from the pivot, which is `reach`, and not on the 32 px alone.
  const double column = 32, reach = kGlidePivotLeftPx + column;
  for (int k = 1; k <= 4; ++k) {
    const double dy = reach * std::tan(glide_full * k / 4 * kDeg);
    Disc(cr, kCentre + column, kCentre - dy, 2.2, kWhite);
    Disc(cr, kCentre + column, kCentre + dy, 2.2, kWhite);
  }
  Segment(cr, kCentre + column - 5, kCentre, kCentre + column + 5, kCentre, 2, kWhite,
          CAIRO_LINE_CAP_BUTT);
}

// The tip, 70 px from the pivot, stays inside the card's 72 px radius. Because the needle is drawn
// pointing down, a bearing of 45 turns it 135 degrees counter-clockwise, which brings it to 45
// degrees right of the top.
void DrawAdfNeedle(Canvas& cv) {
  cairo_t* cr = cv.cr();
  // Points straight down: the panel turns it by 180 - bearing.
  const double x = kCentre, y = kCentre;
  Polygon(cr,
          {{x - 2.5, y - 50},
           {x - 2.5, y + 52},
           {x - 7, y + 52},
           {x, y + 70},
           {x + 7, y + 52},
           {x + 2.5, y + 52},
           {x + 2.5, y - 50}},
          kAdfNeedle);
  // Tail feathers.
  Polygon(cr, {{x - 2.5, y - 50}, {x - 8, y - 62}, {x - 2.5, y - 58}}, kAdfNeedle);
  Polygon(cr, {{x + 2.5, y - 50}, {x + 8, y - 62}, {x + 2.5, y - 58}}, kAdfNeedle);
  Disc(cr, x, y, 6, Rgb{0.55, 0.55, 0.57});
  Disc(cr, x, y, 2.5, Rgb{0.15, 0.15, 0.15});
}

void DrawAdfMask(Canvas& cv) {
  cairo_t* cr = cv.cr();
  // An outer rim beyond the overlay's bezel.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.50, 0.50, 0.52);
  cairo_set_line_width(cr, 2.5);
  cairo_new_path(cr);
  // Centred 1.25 px inside kVorRadius and 2.5 px wide, this ring starts exactly where the
  // overlay's bezel ends. The two layers are added, so an overlap would show as a brighter band.
  cairo_arc(cr, kCentre, kCentre, kVorRadius - 1.25, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_restore(cr);
  // Small aircraft, nose up, in the middle of the card.
  Segment(cr, kCentre, kCentre - 16, kCentre, kCentre + 14, 3.5, kWhite);
  Segment(cr, kCentre - 15, kCentre - 3, kCentre + 15, kCentre - 3, 3.5, kWhite);
  Segment(cr, kCentre - 6, kCentre + 12, kCentre + 6, kCentre + 12, 3, kWhite);
  Text(cr, "ADF", kCentre, kCentre + 28, 8, kWhite);
}

// The layer's centre is the pivot, so turning the quad swings the bar about its upper end. The
// same bitmap serves both course bars and, turned to its rest position, the glideslope bar. A
// positive turn is counter-clockwise and moves the lower end to the right.
void DrawDeviationBar(Canvas& cv) {
  // From the pivot at the centre straight down, in the lower half only.
  Segment(cv.cr(), kCentre, kCentre + 2, kCentre, kBitmapSize - 2, 4, kWhite, CAIRO_LINE_CAP_BUTT);
}

// A knurled round knob that fills the bitmap. The panels show it some 40 px wide with no
// mipmaps, so it is drawn large and then softened to what that size can show.
void DrawKnob(Canvas& cv, const std::function<void(cairo_t*)>& face) {
  Canvas big(kBitmapSize, kBitmapSize);
  cairo_t* cr = big.cr();
  const double r = 124;
  const int ridges = 18;
  // Each ridge takes 20 degrees, a light half of 10 and a dark half of 10. The dark wedge ends at
  // a0 plus the full step, which is where the next light one begins, so no gap is left around the
  // rim.
  for (int i = 0; i < ridges; ++i) {
    const double a0 = i * 360.0 / ridges, a1 = a0 + 180.0 / ridges;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.62, 0.62, 0.64);
    cairo_new_path(cr);
    cairo_move_to(cr, kCentre, kCentre);
    cairo_arc(cr, kCentre, kCentre, r, (a0 - 90) * kDeg, (a1 - 90) * kDeg);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.30, 0.30, 0.32);
    cairo_new_path(cr);
    cairo_move_to(cr, kCentre, kCentre);
    cairo_arc(cr, kCentre, kCentre, r, (a1 - 90) * kDeg, (a0 + 360.0 / ridges - 90) * kDeg);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_save(cr);
  cairo_pattern_t* cap =
      cairo_pattern_create_radial(kCentre - 30, kCentre - 30, 10, kCentre, kCentre, 100);
  cairo_pattern_add_color_stop_rgb(cap, 0, 0.42, 0.42, 0.44);
  cairo_pattern_add_color_stop_rgb(cap, 1, 0.14, 0.14, 0.15);
  cairo_set_source(cr, cap);
  cairo_new_path(cr);
  cairo_arc(cr, kCentre, kCentre, 98, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(cap);
  cairo_restore(cr);
  // The face goes on after the cap, or the cap would cover it, and before the softening, so its
  // lettering is blurred along with the knob. It draws in the same 256-px frame.
  face(cr);
  // Soften: down to 64 px and back up with linear filtering.
  Canvas small(64, 64);
  cairo_save(small.cr());
  cairo_scale(small.cr(), 0.25, 0.25);
  cairo_set_source_surface(small.cr(), big.surface(), 0, 0);
  // The filter belongs to the current source pattern, so it must be set after the source surface;
  // setting a new source would drop it.
  cairo_pattern_set_filter(cairo_get_source(small.cr()), CAIRO_FILTER_GOOD);
  cairo_paint(small.cr());
  cairo_restore(small.cr());
  cairo_t* out = cv.cr();
  cairo_save(out);
  cairo_new_path(out);
  // Cutting to the knob's radius after the enlargement gives a firm edge and keeps the corners
  // black for the additive drawing. The clip is set before the scale, in 256-px coordinates, since
  // the scale would enlarge it fourfold.
  cairo_arc(out, kCentre, kCentre, r, 0, 2 * kPi);
  cairo_clip(out);
  cairo_scale(out, 4, 4);
  cairo_set_source_surface(out, small.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(out), CAIRO_FILTER_BILINEAR);
  cairo_paint(out);
  cairo_restore(out);
}

void DrawHeadingKnob(Canvas& cv) {
  DrawKnob(cv, [](cairo_t* cr) {
    // The line ends 90 px out and its round cap adds 8, so it meets the edge of the 98 px cap.
    Segment(cr, kCentre, kCentre - 20, kCentre, kCentre - 90, 16, kWhite);
    Text(cr, "HDG", kCentre, kCentre + 40, 44, kWhite);
  });
}

void DrawObsKnob(Canvas& cv) {
  DrawKnob(cv, [](cairo_t* cr) {
    Polygon(cr,
            {{kCentre, kCentre - 92}, {kCentre - 22, kCentre - 50}, {kCentre + 22, kCentre - 50}},
            kWhite);
    Text(cr, "OBS", kCentre, kCentre + 14, 58, kWhite);
  });
}

// ---- radio ----------------------------------------------------------------------------------

void DrawRadioKnob(cairo_t* cr, double x, double y, double r) {
  cairo_save(cr);
  cairo_pattern_t* g = cairo_pattern_create_radial(x - r / 3, y - r / 3, 1, x, y, r);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.55, 0.55, 0.57);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.12, 0.13);
  cairo_set_source(cr, g);
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_restore(cr);
  Segment(cr, x, y - r + 2, x, y - r / 3, 2, Rgb{0.9, 0.9, 0.9});
}

void DrawRadioPanel(Canvas& cv) {
  cairo_t* cr = cv.cr();
  const double w = kRadioWidth, h = kRadioHeight;
  cairo_pattern_t* field = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(field, 0, 0.86, 0.75, 0.58);
  cairo_pattern_add_color_stop_rgb(field, 1, 0.74, 0.62, 0.45);
  cairo_set_source(cr, field);
  cairo_paint(cr);
  cairo_pattern_destroy(field);
  // The white rounded frame.
  const double inset = 6, radius = 16;
  cairo_save(cr);
  cairo_new_path(cr);
  // Each cairo_arc joins itself to the previous end point with a straight line, so the four corner
  // arcs also produce the frame's sides and closing the path adds the last one. The arcs have to
  // stay in this clockwise order.
  cairo_arc(cr, inset + radius, inset + radius, radius, kPi, 1.5 * kPi);
  cairo_arc(cr, w - inset - radius, inset + radius, radius, 1.5 * kPi, 2 * kPi);
  cairo_arc(cr, w - inset - radius, h - inset - radius, radius, 0, 0.5 * kPi);
  cairo_arc(cr, inset + radius, h - inset - radius, radius, 0.5 * kPi, kPi);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.98, 0.97);
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  cairo_restore(cr);
  const Rgb ink{0.22, 0.13, 0.05};
  const Rgb engraved{0.95, 0.88, 0.74};
  for (const PixelRect& b : kRadioBoxes) {
    const double m = kRadioBoxMargin;
    // A recessed edge, then the display window itself.
    cairo_save(cr);
    // The edge rectangle is 2 px larger than the black window on each side and must be painted
    // first. For COM1, label 88, 32, 65 x 25, the window is 86, 30, 69 x 29 and the edge 84, 28,
    // 73 x 33.
    cairo_set_source_rgb(cr, 0.45, 0.36, 0.24);
    cairo_rectangle(cr, b.x - m - 2, b.y - m - 2, b.w + 2 * m + 4, b.h + 2 * m + 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, b.x - m, b.y - m, b.w + 2 * m, b.h + 2 * m);
    cairo_fill(cr);
    cairo_restore(cr);
    const double cy = b.y + b.h / 2.0;
    const std::string word = b.word;
    // COM1 and COM2 at the far left of their rows, NAV1 and NAV2 just before their boxes,
    // TRANSPONDER and ADF at the left of the rows below COM2.
    const bool nav = word == "NAV1" || word == "NAV2";
    // NAV words end 8 px before the black window, so for a box at 216 they are right-aligned to
    // 206. The remaining words start at the common left margin of 22.
    const double x = nav ? b.x - m - 8 : 22;
    const Align align = nav ? Align::kRight : Align::kLeft;
    Text(cr, word, x + 1, cy + 1, 13, engraved, align);  // engraved: a lit lower edge
    Text(cr, word, x, cy, 13, ink, align);
    // Only the right-hand column, with boxes at x = 216, gets a knob. It is centred at 216 + 65 +
    // 18 = 299 and reaches 307, inside the frame line, which begins at 311.5.
    if (b.x > 150) DrawRadioKnob(cr, b.x + b.w + 18, cy, 8);
  }
  Text(cr, "PROYECTO ZERAFIN", 23, 225, 8, engraved, Align::kLeft);
  Text(cr, "PROYECTO ZERAFIN", 22, 224, 8, ink, Align::kLeft);
}

// ---- files ---------------------------------------------------------------------------------

bool WriteBmp(const std::string& path, Canvas& cv) {
  const int w = cv.width(), h = cv.height();
  const std::vector<std::uint8_t> rgb = cv.Rgb8();
  // Bitmap rows are padded to a multiple of four bytes. Widths of 256 and 512 need none (768 and
  // 1536 bytes), but a width of 10 would go from 30 to 32.
  const int row_bytes = (w * 3 + 3) / 4 * 4;
  const std::uint32_t image_bytes = static_cast<std::uint32_t>(row_bytes) * h;
  std::vector<std::uint8_t> out;
  // Values are written byte by byte, low byte first, so the header comes out little-endian
  // whatever the host's byte order.
  auto u16 = [&](std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  // The whole file size: a 14-byte file header, a 40-byte info header and the pixels. A 256 x 256
  // picture gives 54 + 196608 = 196662 bytes. The 54 alone is written below as the offset of the
  // pixel data.
  u32(14 + 40 + image_bytes);
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(static_cast<std::uint32_t>(w));
  u32(static_cast<std::uint32_t>(h));  // positive: bottom row first
  u16(1);
  u16(24);
  u32(0);  // no compression
  u32(image_bytes);
  u32(2835);  // 72 dpi
  u32(2835);
  u32(0);
  u32(0);
  // Rows go out from the bottom up to match the positive height, and each pixel as blue, green,
  // red, the reverse of what Rgb8 returns.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (int pad = w * 3; pad < row_bytes; ++pad) out.push_back(0);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Closing comes first in the expression, so the file is closed even after a short write. Its
  // result counts too, because buffered bytes may fail to reach the disk only at that point.
  return std::fclose(f) == 0 && ok;
}

bool WriteJpeg(const std::string& path, Canvas& cv) {
  const std::vector<std::uint8_t> rgb = cv.Rgb8();
  return stbi_write_jpg(path.c_str(), cv.width(), cv.height(), 3, rgb.data(), 92) != 0;
}

using Painter = void (*)(Canvas&);

// Built once, on the first call. Every name in kInstrumentBitmaps needs an entry, because main
// looks names up with at(), which throws for an unknown one; a new bitmap has to be added in both
// places.
const std::map<std::string, Painter>& Painters() {
  static const std::map<std::string, Painter> painters = {
      {"Directional_Gyro_Card.BMP", DrawHeadingCard},
      {"Directional_Gyro_Mask.BMP", DrawHeadingMask},
      {"airspeed24.BMP", DrawAirspeedDial},
      {"barramiles.BMP",
       [](Canvas& cv) {
         // A long, thin needle with no shoulders, as head and shaft are both 3 px. SixPackLayers
         // uses it as the altimeter's hundreds needle and as the airspeed needle.
         DrawNeedle(cv, 108, 3, 22, 3, kNeedle, Rgb{0.60, 0.60, 0.62});
       }},
      {"altimetro.BMP", DrawAltimeterDial},
      {"barradiezmil.BMP", DrawTenThousandsPointer},
      {"barracien.BMP",
       [](Canvas& cv) {
         // The shorter, broader arrow, which serves as the altimeter's thousands needle and as the
         // vertical speed needle. A change to its length affects both instruments.
         DrawNeedle(cv, 90, 7, 16, 14, kNeedle, Rgb{0.48, 0.48, 0.50});
       }},
      {"Directional_Gyro_Background.BMP", DrawHeadingBackground},
      {"actitudfondo.BMP", DrawAttitudeFace},
      {"actitudplano.BMP", DrawHorizonPlane},
      {"actitudbars.BMP", DrawBars},
      {"actitudbank.BMP", DrawBankScale},
      {"VerticalSpeed.BMP", DrawVerticalSpeedDial},
      {"fondoangulo.BMP", DrawTurnDial},
      {"angulo.BMP", DrawTurnPlane},
      {"actitudplanomask.BMP", DrawPlaneMask},
      {"actitudbankmask.BMP", DrawBankMask},
      {"actitudbarsmask.BMP", DrawBarsMask},
      {"Direc2.BMP", DrawVorCard},
      {"Direc3.BMP", DrawVorOverlay},
      {"Direc5.BMP", DrawAdfNeedle},
      {"Directional3.BMP", DrawHeadingKnob},
      {"diregyromask.BMP", DrawAdfMask},
      {"vor2barra.BMP", DrawDeviationBar},
      {"OBS.BMP", DrawObsKnob},
  };
  return painters;
}

// ---- previews: the panels' layers composed as the panels draw them -------------------------

using Images = std::map<std::string, cairo_surface_t*>;

enum class Blend { kAdd, kMask };

// One layer: its bitmap turned counter-clockwise by `angle` about `at` (panel units), as a quad
// `size` units wide; with a `clip_radius`, drawn only within that many units of `clip_at` (the
// instrument's case).
struct Layer {
  // Has to be a key of the Images map, since Compose fetches it with at().
  const char* file;
  dial::PanelPoint at;
  double angle;
  Blend blend = Blend::kAdd;
  double size = 2.0;
  // Zero means no clip. The clip has its own centre because the horizon plane moves with pitch
  // while the case around it stands still.
  double clip_radius = 0;
  dial::PanelPoint clip_at{0, 0};
};

void Compose(Canvas& out, const Images& images, double origin_x, double origin_y,
             const std::vector<Layer>& layers) {
  cairo_t* cr = out.cr();
  for (const Layer& l : layers) {
    cairo_save(cr);
    // Set before any translation or turn, so the circle stays fixed to the panel while the image
    // moves beneath it.
    if (l.clip_radius > 0) {
      cairo_new_path(cr);
      cairo_arc(cr, origin_x + l.clip_at.x * kPixelsPerUnit, origin_y - l.clip_at.y * kPixelsPerUnit,
                l.clip_radius * kPixelsPerUnit, 0, 2 * kPi);
      cairo_clip(cr);
    }
    cairo_surface_t* image = images.at(l.file);
    const int w = cairo_image_surface_get_width(image);
    // Panel y grows upwards and cairo's downwards, hence the minus on y here and on the angle in
    // the rotation. Read from the last transform to the first, the image is centred on the origin,
    // scaled, turned, then moved to its place.
    cairo_translate(cr, origin_x + l.at.x * kPixelsPerUnit, origin_y - l.at.y * kPixelsPerUnit);
    cairo_rotate(cr, -l.angle * kDeg);
    // Pixels on the panel per bitmap pixel. A 256-px bitmap on 2 units and the 512-px plane on 4
    // units both give 1. The width also stands for the height, so layers must be square.
    const double s = l.size * kPixelsPerUnit / w;
    cairo_scale(cr, s, s);
    cairo_translate(cr, -w / 2.0, -w / 2.0);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // A mask multiplies what has been composed so far, which makes the order of the list part of
    // the picture as soon as one layer is a mask.
    cairo_set_operator(cr, l.blend == Blend::kAdd ? CAIRO_OPERATOR_ADD : CAIRO_OPERATOR_MULTIPLY);
    cairo_rectangle(cr, 0, 0, w, w);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

struct SixPackValues {
  // Angles are in degrees. A positive bank turns the horizon clockwise and the turn symbol
  // counter-clockwise, which is left wing down. A positive pitch is nose down and raises the
  // horizon.
  double heading, altitude_ft, speed_kt, bank, pitch_nose_down, vsi_fpm;
};

// The six-pack's layers by the panels' dial laws, for values the panels would show.
std::vector<Layer> SixPackLayers(const SixPackValues& v, bool masked) {
  using namespace dial;
  const double s = v.speed_kt * kAirspeedDegreesPerKnot;
  const double a = v.altitude_ft;
  // Vertical speed, pitch and the turn symbol are held at their stops, while the bank used by the
  // attitude layers is not. A bank of -45 thus turns the horizon the full 45 degrees but the turn
  // symbol only 30.
  const double vs = std::clamp(v.vsi_fpm * kVsiDegreesPerFpm, double{kVsiBottomDegrees},
                               double{kVsiTopDegrees});
  const double b = v.bank;
  const double p = std::clamp(v.pitch_nose_down, double{-kPitchLimitDegrees},
                              double{kPitchLimitDegrees});
  const double t = std::clamp(b, -kTurnLimitDeg, kTurnLimitDeg);
  const std::vector<Layer> heading = {
      {"Directional_Gyro_Card.BMP", kHeadingCentre, v.heading},
      {"Directional_Gyro_Mask.BMP", kHeadingCentre, 0},
      {masked ? "actitudfondo.BMP" : "Directional_Gyro_Background.BMP", kHeadingCentre, 0}};
  const std::vector<Layer> altimeter = {
      {"altimetro.BMP", kAltimeterCentre, 0},
      {"barradiezmil.BMP", kAltimeterCentre, TenThousandsPointerTurn(a)},
      {"barracien.BMP", kAltimeterCentre, ThousandsNeedleTurn(a)},
      {"barramiles.BMP", kAltimeterCentre, HundredsNeedleTurn(a)}};
  const std::vector<Layer> airspeed = {{"airspeed24.BMP", kAirspeedCentre, 0},
                                       {"barramiles.BMP", kAirspeedCentre, ClockwiseTurn(s)}};
  const std::vector<Layer> vertical = {{"VerticalSpeed.BMP", kVsiCentre, 0},
                                       {"barracien.BMP", kVsiCentre, VsiNeedleTurn(vs)}};
  const std::vector<Layer> turn = {{"fondoangulo.BMP", kTurnCentre, 0},
                                   {"angulo.BMP", kTurnCentre, t}};
  // The plane moves by the pitch along its own turned vertical, and stays inside the case.
  const double shift = p * kPitchUnitsPerDegree;
  const Layer plane = {"actitudplano.BMP",
                       {kAttitudeCentre.x + shift * std::sin(b * kDeg),
                        kAttitudeCentre.y + shift * std::cos(b * kDeg)},
                       ClockwiseTurn(b),
                       Blend::kAdd,
                       kHorizonPlaneQuadUnits,
                       dial::kSixpackCaseRadius,
                       kAttitudeCentre};
  const Layer face = {"actitudfondo.BMP", kAttitudeCentre, 0};
  std::vector<Layer> l;
  auto add = [&l](const std::vector<Layer>& more) { l.insert(l.end(), more.begin(), more.end()); };
  if (masked) {
    // 1.36: the attitude first, built from masks and images, and its face last of all.
    add({plane,
         {"actitudplanomask.BMP", kAttitudeCentre, ClockwiseTurn(b), Blend::kMask},
         {"actitudbank.BMP", kAttitudeCentre, ClockwiseTurn(b)},
         {"actitudbankmask.BMP", kAttitudeCentre, ClockwiseTurn(b), Blend::kMask},
         {"actitudbank.BMP", kAttitudeCentre, ClockwiseTurn(b)},
         {"actitudbarsmask.BMP", kAttitudeCentre, 0, Blend::kMask},
         {"actitudbars.BMP", kAttitudeCentre, 0}});
    add(heading);
    add(altimeter);
    add(vertical);
    add(turn);
    add(airspeed);
    add({face});
  } else {
    // All layers here are added, so their order does not change the sum. The bank marks and bars
    // mix with the sky or ground colour behind them instead of covering it.
    add(heading);
    add(altimeter);
    add(airspeed);
    add({plane,
         face,
         {"actitudbank.BMP", kAttitudeCentre, ClockwiseTurn(b)},
         {"actitudbars.BMP", kAttitudeCentre, 0}});
    add(vertical);
    add(turn);
  }
  return l;
}

struct VorValues {
  // The needle's turn is taken from the bearing alone, so the bearing counts from the top of the
  // instrument, not from the card's north. The two deviations and the glideslope are in steps,
  // converted to degrees of bar turn by the per-step constants.
  double bearing, heading, course1, course2, dev1, dev2, glide;
};

std::vector<Layer> VorLayers(const VorValues& v) {
  using namespace dial;
  // Knob quads are 0.2 units wide and nearer (eye depth 3.9 against 4), so they look larger
  // and further out.
  const double k = 4.0 / 3.9;
  // Scales a knob's position about the panel's origin by 4 / 3.9, about 1.026. The layers apply
  // the same factor to the 0.2 unit size, which makes a knob about 26 px wide here.
  auto knob = [k](PanelPoint p) { return PanelPoint{p.x * k, p.y * k}; };
  // Cards turn counter-clockwise by their value, which brings that value to the top, while the
  // knobs turn clockwise by the same amount. With a positive deviation the course bar's lower end
  // swings right; a positive glideslope value turns its bar clockwise from rest.
  return {
      {"Direc2.BMP", kAdfCentre, v.heading},
      {"Direc3.BMP", kAdfCentre, 0},
      {"Directional3.BMP", knob(kAdfKnob), -v.heading, Blend::kAdd, 0.2 * k},
      {"Direc5.BMP", kAdfCentre, AdfNeedleTurn(v.bearing)},
      {"diregyromask.BMP", kAdfCentre, 0},
      {"Direc2.BMP", kUpperVorCentre, v.course1},
      {"Direc3.BMP", kUpperVorCentre, 0},
      {"vor2barra.BMP", kUpperCourseBarPivot, v.dev1 * kCourseDegreesPerStep},
      {"vor2barra.BMP", kGlideBarPivot, kGlideBarRestTurn - v.glide * kGlideDegreesPerStep},
      {"OBS.BMP", knob(kUpperObsKnob), -v.course1, Blend::kAdd, 0.2 * k},
      {"Direc2.BMP", kLowerVorCentre, v.course2},
      {"Direc3.BMP", kLowerVorCentre, 0},
      {"vor2barra.BMP", kLowerCourseBarPivot, v.dev2 * kCourseDegreesPerStep},
      {"OBS.BMP", knob(kLowerObsKnob), -v.course2, Blend::kAdd, 0.2 * k},
  };
}

// The three cases show everything at zero, a climbing turn, and a steep bank past the turn
// symbol's stop. WriteSheet and WritePreviews loop to a fixed three over both tables, so a further
// case also needs those loops changed.
constexpr SixPackValues kSixPackCases[] = {
    {0, 0, 0, 0, 0, 0},
    {75, 3280, 100, 20, -10, 1000},
    {270, 12345, 160, -45, 26, -1500},
};
constexpr VorValues kVorCases[] = {
    {0, 0, 0, 0, 0, 0, 0},
    {45, 90, 30, 270, 64, -127, 64},
    {200, 300, 120, 15, -32, 127, -127},
};

void DrawSixPack(Canvas& cv, const Images& images, const SixPackValues& v, bool masked) {
  // The callers reuse one canvas for several cases. Since layers are added, leftovers of the
  // previous picture would shine through without this fill.
  cv.Fill(kBlack);
  // Puts the panel's origin at (384, 256), the middle of the 768 x 512 canvas the callers pass,
  // which therefore shows 6 by 4 panel units.
  Compose(cv, images, 3 * kPixelsPerUnit, 2 * kPixelsPerUnit, SixPackLayers(v, masked));
}

void DrawVorPanel(Canvas& cv, const Images& images, const VorValues& v) {
  cv.Fill(kBlack);
  Compose(cv, images, 2 * kPixelsPerUnit, 1.7 * kPixelsPerUnit, VorLayers(v));
}

// ---- contact sheet -------------------------------------------------------------------------

void Caption(cairo_t* cr, const std::string& s, double x, double y) {
  // The lighter face and the size are part of the saved state, so the canvas returns to its bold
  // font afterwards. Unlike Text, y is the baseline here and x the text origin.
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

void Place(cairo_t* cr, cairo_surface_t* s, double x, double y, double scale) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool WriteSheet(const std::string& path, const Images& images, Canvas& radio) {
  const int cell_w = 272, cell_h = 290, cols = 6;
  const int files = static_cast<int>(asset_files::kInstrumentBitmaps.size()) + 1;
  // Rounds up: 25 bitmaps and the radio picture make 26 cells, and (26 + 5) / 6 gives 5 rows. The
  // sheet then measures 1648 x 2390 px, with three 300 px strips below the cells for the composed
  // panels.
  const int rows = (files + cols - 1) / cols;
  const int composite_h = 300;
  Canvas sheet(cols * cell_w + 16, rows * cell_h + 3 * composite_h + 40);
  sheet.Fill(Rgb{0.18, 0.18, 0.20});
  cairo_t* cr = sheet.cr();
  int i = 0;
  for (const char* name : asset_files::kInstrumentBitmaps) {
    const double x = 16 + (i % cols) * cell_w, y = 16 + (i / cols) * cell_h;
    cairo_surface_t* image = images.at(name);
    // Scales every image to 256 px, so the 512-px horizon plane is shown at half size and fits its
    // cell.
    Place(cr, image, x, y, double{kBitmapSize} / cairo_image_surface_get_width(image));
    Caption(cr, name, x, y + 272);
    ++i;
  }
  {
    const double x = 16 + (i % cols) * cell_w, y = 16 + (i / cols) * cell_h;
    // The counter still holds the number of bitmaps, so the radio takes the next free cell. At 0.8
    // it is 256 x 192 px, and the 32 px offset centres it vertically in the 256 px square.
    Place(cr, radio.surface(), x, y + 32, 0.8);
    Caption(cr, asset_files::kRadioPicture, x, y + 272);
  }
  // The panels composed, three value sets each, at half size.
  const double top = 16 + rows * cell_h;
  // One canvas of each kind serves all cases: Place copies its pixels into the sheet before the
  // next drawing overwrites them. At half size the six-pack is 384 px wide, which suits the 400 px
  // column step.
  Canvas six(768, 512), vor(512, 435);
  for (int c = 0; c < 3; ++c) {
    DrawSixPack(six, images, kSixPackCases[c], false);
    Place(cr, six.surface(), 16 + c * 400, top, 0.5);
    DrawSixPack(six, images, kSixPackCases[c], true);
    Place(cr, six.surface(), 16 + c * 400, top + composite_h, 0.5);
    DrawVorPanel(vor, images, kVorCases[c]);
    Place(cr, vor.surface(), 16 + c * 400, top + 2 * composite_h, 0.5);
    const SixPackValues& v = kSixPackCases[c];
    char text[160];
    // Longer text would be cut off at the buffer's end and stay terminated. A pitch of exactly
    // zero is labelled up.
    std::snprintf(text, sizeof text,
                  "hdg %.0f, %.0f ft, %.0f kt, bank %.0f, pitch %.0f %s, %.0f fpm", v.heading,
                  v.altitude_ft, v.speed_kt, v.bank, std::fabs(v.pitch_nose_down),
                  v.pitch_nose_down > 0 ? "down" : "up", v.vsi_fpm);
    Caption(cr, text, 16 + c * 400, top + 270);
    Caption(cr, text, 16 + c * 400, top + composite_h + 270);
    const VorValues& w = kVorCases[c];
    std::snprintf(text, sizeof text, "brg %.0f hdg %.0f, crs %.0f/%.0f, dev %.0f/%.0f, gs %.0f",
                  w.bearing, w.heading, w.course1, w.course2, w.dev1, w.dev2, w.glide);
    Caption(cr, text, 16 + c * 400, top + 2 * composite_h + 232);
  }
  Caption(cr, "1.35 composed", 1216, top + 20);
  Caption(cr, "1.36 composed", 1216, top + composite_h + 20);
  Caption(cr, "VOR & ADF composed", 1216, top + 2 * composite_h + 20);
  cairo_surface_flush(sheet.surface());
  return cairo_surface_write_to_png(sheet.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool WritePreviews(const std::string& dir, const Images& images) {
  Canvas six(768, 512), vor(512, 435);
  bool ok = true;
  for (int c = 0; c < 3; ++c) {
    const std::string n = std::to_string(c);
    DrawSixPack(six, images, kSixPackCases[c], false);
    // Results are gathered with &=, so one failed picture does not stop the rest and the caller
    // still learns of it. Neither this function nor the PNG writer creates the folder, so it has
    // to exist.
    ok &= cairo_surface_write_to_png(six.surface(), (dir + "/sixpack135_" + n + ".png").c_str()) ==
          CAIRO_STATUS_SUCCESS;
    DrawSixPack(six, images, kSixPackCases[c], true);
    ok &= cairo_surface_write_to_png(six.surface(), (dir + "/sixpack136_" + n + ".png").c_str()) ==
          CAIRO_STATUS_SUCCESS;
    DrawVorPanel(vor, images, kVorCases[c]);
    ok &= cairo_surface_write_to_png(vor.surface(), (dir + "/vor_" + n + ".png").c_str()) ==
          CAIRO_STATUS_SUCCESS;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, sheet, preview;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option counts only if a value follows. A trailing --sheet falls through to the last
    // branch, as do unknown options and a second folder name, and ends the run with exit code 2
    // before anything is drawn.
    if (a == "--sheet" && i + 1 < argc)
      sheet = argv[++i];
    else if (a == "--preview" && i + 1 < argc)
      preview = argv[++i];
    else if (out_dir.empty() && a.rfind("--", 0) != 0)
      out_dir = a;
    else {
      std::fprintf(stderr, "draw_assets: unexpected argument '%s'\n", a.c_str());
      return 2;
    }
  }
  if (out_dir.empty()) {
    std::fprintf(stderr,
                 "usage: draw_assets <output folder> [--sheet <png>] [--preview <folder>]\n");
    return 2;
  }
  // Owns the canvases until main returns. The Images map holds plain pointers to their surfaces,
  // which the sheet and the previews read after the loop.
  std::map<std::string, std::unique_ptr<Canvas>> drawn;
  Images images;
  bool ok = true;
  for (const char* name : asset_files::kInstrumentBitmaps) {
    // The horizon plane alone gets the double-size canvas; its painter shifts its drawing to
    // match, while the others assume 256 px.
    const int size = std::string_view(name) == "actitudplano.BMP" ? kHorizonPlaneSize : kBitmapSize;
    auto cv = std::make_unique<Canvas>(size, size);
    Painters().at(name)(*cv);
    images[name] = cv->surface();
    const std::string path = out_dir + "/" + name;
    if (!WriteBmp(path, *cv)) {
      // A failed write is reported and remembered, but the loop goes on, so one run lists every
      // file that could not be written. The image stays available for the sheet and previews.
      std::fprintf(stderr, "draw_assets: cannot write '%s'\n", path.c_str());
      ok = false;
    }
    // Moving the pointer leaves the Canvas itself in place, so the surface address stored above
    // stays valid.
    drawn[name] = std::move(cv);
  }
  Canvas radio(kRadioWidth, kRadioHeight);
  DrawRadioPanel(radio);
  const std::string radio_path = out_dir + "/" + asset_files::kRadioPicture;
  if (!WriteJpeg(radio_path, radio)) {
    std::fprintf(stderr, "draw_assets: cannot write '%s'\n", radio_path.c_str());
    ok = false;
  }
  if (!sheet.empty() && !WriteSheet(sheet, images, radio)) {
    std::fprintf(stderr, "draw_assets: cannot write '%s'\n", sheet.c_str());
    ok = false;
  }
  if (!preview.empty() && !WritePreviews(preview, images)) {
    std::fprintf(stderr, "draw_assets: cannot write previews into '%s'\n", preview.c_str());
    ok = false;
  }
  // Exit code 1 means at least one output could not be written; 2 is kept for wrong arguments.
  return ok ? 0 : 1;
}
