// The panels' frames drawn by real GL with the committed bitmaps, and read back: where each
// needle, pointer and plane points on screen for the values that matter (each dial's ends and
// beyond them, the altimeter from -1,000 to 50,000 ft, north after 135), and that nothing moving
// is drawn outside its instrument's case at any pitch and bank.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_geometry.h"
#include "glpanel/draw_list.h"
#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/instrument.h"
#include "glpanel/layers.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/textures.h"
#include "sixpack/tests/raw_angle.h"
#include "sixpack135/panel135.h"
#include "sixpack136/panel136.h"
#include "tests/glpanel/gl_window_test.h"
#include "vor/vor_panel.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr double kPi = std::numbers::pi;

struct Frame {
  std::vector<std::uint8_t> rgb;  // bottom row first
  int Luma(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
};

// Where a point of the panel (units at eye depth `depth`) lands in window pixels, with the
// framework's 45-degree perspective.
struct Spot {
  double x, y, px_per_unit;
};
Spot OnScreen(dial::PanelPoint p, double depth) {
  const double ppu = (kHeight / 2.0) / (depth * std::tan(22.5 * kPi / 180));
  return {kWidth / 2.0 + p.x * ppu, kHeight / 2.0 + p.y * ppu, ppu};
}
constexpr double kSixpackEye = 5;  // quads at z = -6 + 1
constexpr double kVorEye = 4;

// The list with only the quads of the chosen layers (numbered from 1) left in; every matrix,
// blend and clip call stays, so those layers land exactly where the whole frame puts them.
DrawList Only(const DrawList& list, std::vector<int> numbers) {
  DrawList out;
  int n = 0;
  for (const DrawOp& op : list) {
    if (op.kind == DrawOp::Kind::Quad) {
      ++n;
      if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) continue;
    }
    out.push_back(op);
  }
  return out;
}

// The layer numbers (from 1) of `slot` drawn at `centre` (within half a unit).
std::vector<int> LayersAt(const DrawList& list, int slot, dial::PanelPoint centre) {
  const ResolvedFrame f = ResolveLayers(list);
  std::vector<int> found;
  for (std::size_t i = 0; i < f.layers.size(); ++i) {
    const ResolvedLayer& l = f.layers[i];
    if (l.slot == slot && std::hypot(l.x - centre.x, l.y - centre.y) < 0.5) {
      found.push_back(static_cast<int>(i) + 1);
    }
  }
  return found;
}

// The direction, clockwise from straight up, of the lit pixels between two radii (in units)
// about `centre`; empty when almost nothing is lit.
std::optional<double> Pointing(const Frame& frame, Spot centre, double r_min, double r_max) {
  double sx = 0, sy = 0;
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
      const double r = std::hypot(dx, dy) / centre.px_per_unit;
      if (r < r_min || r > r_max) continue;
      const int level = frame.Luma(x, y);
      if (level < 60) continue;
      sx += level * dx / (r * centre.px_per_unit);
      sy += level * dy / (r * centre.px_per_unit);
      ++lit;
    }
  }
  if (lit < 5) return std::nullopt;
  double a = std::atan2(sx, sy) * 180 / kPi;
  return a < 0 ? a + 360 : a;
}

// The long axis of the lit pixels within `r_max` of `centre`, in degrees counter-clockwise
// from level, -90 ... 90 (for a symbol that is symmetric about its centre).
double Axis(const Frame& frame, Spot centre, double r_max) {
  double sxx = 0, syy = 0, sxy = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
      if (std::hypot(dx, dy) > r_max * centre.px_per_unit || frame.Luma(x, y) < 60) continue;
      sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
    }
  }
  return 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / kPi;
}

double Off(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

class PanelPixels : public GlWindowTest {
 protected:
  PanelPixels() : GlWindowTest("panel pixels test", kWidth, kHeight) {}

  void SetUp() override {
    GlWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The window set-up the panels draw in.
    NewWindowState(kWidth, kHeight, true);
  }

  Frame Draw(const DrawList& list) {
    ExecuteDrawList(list, names_.data(), names_.size());
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Frame frame;
    frame.rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
    return frame;
  }

};

Reads135 Level135() {
  Reads135 r;
  r.heading = r.altitude = r.altitude_again = r.bank = r.pitch = r.vertical_speed = 0;
  return r;
}
Reads136 Level136() {
  Reads136 r;
  r.heading = r.altitude = r.altitude_again = r.bank = r.pitch = r.vertical_speed = 0;
  return r;
}

// Both six-packs through one interface: a pass's list for the values, and their slots.
struct SixPack {
  const char* name;
  std::span<const TextureFile> textures;
  std::function<DrawList(std::int32_t metres, std::int32_t airspeed_raw, std::int32_t vsi_raw,
                         std::int32_t pitch_raw, std::int32_t bank_raw)>
      frame;
  int long_needle, short_needle, ten_thousands, turn_plane, horizon_plane;
  double horizon_window;  // units: the sky and ground show within this radius
};

std::vector<SixPack> SixPacks() {
  return {
      {"1.35", kTextures135,
       [](std::int32_t m, std::int32_t s, std::int32_t v, std::int32_t p, std::int32_t b) {
         Reads135 r = Level135();
         r.altitude = r.altitude_again = m;
         r.airspeed = s, r.vertical_speed = v, r.pitch = p, r.bank = b;
         Panel135State state;
         BuildFrame135(r, state);  // the second pass: the blending the panel keeps drawing with
         return BuildFrame135(r, state);
       },
       slot135::kLongNeedle, slot135::kShortNeedle, slot135::kTenThousandsPointer,
       slot135::kTurnPlane, slot135::kHorizonPlane, dial::kSixpackCaseRadius},
      {"1.36", kTextures136,
       [](std::int32_t m, std::int32_t s, std::int32_t v, std::int32_t p, std::int32_t b) {
         Reads136 r = Level136();
         r.altitude = r.altitude_again = m;
         r.airspeed = s, r.vertical_speed = v, r.pitch = p, r.bank = b;
         Panel136State state;
         BuildFrame136(r, state);
         return BuildFrame136(r, state);
       },
       slot136::kLongNeedle, slot136::kShortNeedle, slot136::kTenThousandsPointer,
       slot136::kTurnPlane, slot136::kHorizonPlane,
       asset_geometry::kHorizonWindowRadius / asset_geometry::kPixelsPerUnit},
  };
}

TEST_F(PanelPixels, TheDrawableHasAStencilForTheCases) {
  GLint stencil_bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
  EXPECT_GE(stencil_bits, 1);
}

TEST_F(PanelPixels, AltimeterReadsTrueFromMinusOneThousandToFiftyThousandFeet) {
  const Spot centre = OnScreen(dial::kAltimeterCentre, kSixpackEye);
  for (const SixPack& panel : SixPacks()) {
    SCOPED_TRACE(panel.name);
    Load(panel.textures);
    struct Case {
      int feet;   // flown
      int shown;  // what the dial must read
    } cases[] = {{0, 0},         {9990, 9990},   {12345, 12345}, {30000, 30000},
                 {45000, 45000}, {-1000, -1000}, {50000, 50000}, {-3000, -1000},
                 {65000, 50000}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.feet) + " ft");
      const auto metres = static_cast<std::int32_t>(std::lround(c.feet * 0.3048));
      const DrawList list = panel.frame(metres, 0, 0, 0, 0);
      const double shown = c.shown < 0 ? c.shown + 100000.0 : c.shown;
      struct Pointer {
        const char* what;
        int slot;
        double feet_per_turn, r_min, r_max;
      } pointers[] = {
          {"100 ft needle", panel.long_needle, 1000, 0.25, 0.85},
          {"1,000 ft needle", panel.short_needle, 10000, 0.25, 0.7},
          {"10,000 ft pointer", panel.ten_thousands, 100000, 0.25, 0.87},
      };
      for (const Pointer& p : pointers) {
        SCOPED_TRACE(p.what);
        const std::vector<int> layer = LayersAt(list, p.slot, dial::kAltimeterCentre);
        ASSERT_EQ(layer.size(), 1u);
        const std::optional<double> angle = Pointing(Draw(Only(list, layer)), centre, p.r_min,
                                                     p.r_max);
        ASSERT_TRUE(angle.has_value());
        const double expected = std::fmod(shown, p.feet_per_turn) / p.feet_per_turn * 360;
        // Within half a marking of the 100 ft needle's dial (10 ft, 3.6 degrees).
        EXPECT_NEAR(Off(*angle, expected), 0, 2.5) << "measured " << *angle;
      }
    }
  }
}

TEST_F(PanelPixels, NeedlesRestOnTheirStopsBeyondTheirDials) {
  const Spot airspeed = OnScreen(dial::kAirspeedCentre, kSixpackEye);
  const Spot vsi = OnScreen(dial::kVsiCentre, kSixpackEye);
  const Spot turn = OnScreen(dial::kTurnCentre, kSixpackEye);
  for (const SixPack& panel : SixPacks()) {
    SCOPED_TRACE(panel.name);
    Load(panel.textures);
    // Airspeed, clockwise from 12 o'clock: 0 kt at rest, 220 kt on the top mark and stop.
    struct Speed {
      double knots;
      double angle;
    } speeds[] = {{-20, 0}, {0, 0}, {40, 60}, {220, 330}, {260, 330}};
    for (const Speed& c : speeds) {
      SCOPED_TRACE(std::to_string(c.knots) + " kt");
      const DrawList list =
          panel.frame(0, static_cast<std::int32_t>(c.knots * 128), 0, 0, 0);
      const auto layer = LayersAt(list, panel.long_needle, dial::kAirspeedCentre);
      const auto angle = Pointing(Draw(Only(list, layer)), airspeed, 0.25, 0.85);
      ASSERT_TRUE(angle.has_value());
      EXPECT_NEAR(Off(*angle, c.angle), 0, 2.5) << "measured " << *angle;
    }
    // Vertical speed: the last marks at +-2,000 ft/min are the stops.
    struct Climb {
      double fpm;
      double angle;
    } climbs[] = {{0, 270}, {2000, 270 + 153}, {-2000, 270 - 153}, {3500, 270 + 153},
                  {-6000, 270 - 153}};
    for (const Climb& c : climbs) {
      SCOPED_TRACE(std::to_string(c.fpm) + " ft/min");
      const auto raw = static_cast<std::int32_t>(std::lround(c.fpm * 0.3048 / 60 * 256));
      const DrawList list = panel.frame(0, 0, raw, 0, 0);
      const auto layer = LayersAt(list, panel.short_needle, dial::kVsiCentre);
      const auto angle = Pointing(Draw(Only(list, layer)), vsi, 0.25, 0.7);
      ASSERT_TRUE(angle.has_value());
      EXPECT_NEAR(Off(*angle, c.angle), 0, 2.5) << "measured " << *angle;
    }
    // The turn coordinator's plane stops at 30 degrees of bank either way.
    struct Bank {
      double bank, axis;
    } banks[] = {{0, 0}, {30, 30}, {-30, -30}, {60, 30}, {-60, -30}};
    for (const Bank& c : banks) {
      SCOPED_TRACE(std::to_string(c.bank) + " deg bank");
      const DrawList list = panel.frame(0, 0, 0, 0, RawAngle(c.bank));
      const auto layer = LayersAt(list, panel.turn_plane, dial::kTurnCentre);
      EXPECT_NEAR(Axis(Draw(Only(list, layer)), turn, 0.85), c.axis, 2.5);
    }
  }
}

// Pixels of the frames that differ outside the cases (radius in units, plus a pixel) about
// `centres`.
int ChangedOutside(const Frame& a, const Frame& b, std::initializer_list<Spot> centres,
                   double radius) {
  int changed = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool inside = false;
      for (const Spot& c : centres) {
        inside = inside || std::hypot(x + 0.5 - c.x, y + 0.5 - c.y) <= radius * c.px_per_unit + 1.5;
      }
      if (inside) continue;
      if (std::abs(a.Luma(x, y) - b.Luma(x, y)) > 8) ++changed;
    }
  }
  return changed;
}

TEST_F(PanelPixels, NothingOfTheAttitudeIsDrawnOutsideItsCase) {
  const Spot attitude = OnScreen(dial::kAttitudeCentre, kSixpackEye);
  // The bank also turns the turn coordinator's plane, inside its own case.
  const Spot turn = OnScreen(dial::kTurnCentre, kSixpackEye);
  for (const SixPack& panel : SixPacks()) {
    SCOPED_TRACE(panel.name);
    Load(panel.textures);
    const Frame level = Draw(panel.frame(0, 0, 0, 0, 0));
    struct Case {
      double pitch, bank;
    } cases[] = {{25, 0}, {-25, 0}, {0, 60}, {25, 60}, {-25, -60}, {-8, 0}, {40, 135}};
    for (const Case& c : cases) {
      SCOPED_TRACE("pitch " + std::to_string(c.pitch) + ", bank " + std::to_string(c.bank));
      const Frame moved = Draw(panel.frame(0, 0, 0, RawAngle(c.pitch), RawAngle(c.bank)));
      EXPECT_EQ(ChangedOutside(level, moved, {attitude, turn}, dial::kSixpackCaseRadius), 0);
      // ... while inside it the horizon did move.
      EXPECT_GT(ChangedOutside(level, moved, {turn}, dial::kSixpackCaseRadius), 0);
    }
    // The pitch stops at 26 degrees either way.
    EXPECT_EQ(Draw(panel.frame(0, 0, 0, RawAngle(26), 0)).rgb,
              Draw(panel.frame(0, 0, 0, RawAngle(40), 0)).rgb);
    EXPECT_EQ(Draw(panel.frame(0, 0, 0, RawAngle(-26), 0)).rgb,
              Draw(panel.frame(0, 0, 0, RawAngle(-40), 0)).rgb);
  }
}

// Where the horizon crosses the plane's own vertical, in units from the instrument's centre
// along it (up the plane), read from the sky and ground colours on two lines beside the ladder;
// empty when no boundary is found.
std::optional<double> HorizonAlongVertical(const Frame& frame, Spot centre, double bank) {
  const double b = bank * kPi / 180;
  const double up_x = std::sin(b), up_y = std::cos(b);  // turned clockwise by the bank
  double sum = 0;
  for (const double side : {-0.55, 0.55}) {
    std::optional<double> last_ground, first_sky;
    for (double t = -0.66; t <= 0.66; t += 0.25 / centre.px_per_unit) {
      const double ux = side * up_y + t * up_x, uy = -side * up_x + t * up_y;
      const int x = static_cast<int>(centre.x + ux * centre.px_per_unit);
      const int y = static_cast<int>(centre.y + uy * centre.px_per_unit);
      const std::uint8_t* p = &frame.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      if (p[0] > p[2] + 30 && !first_sky) last_ground = t;
      if (p[2] > p[0] + 30 && last_ground && !first_sky) first_sky = t;
    }
    if (!last_ground || !first_sky) return std::nullopt;
    sum += (*last_ground + *first_sky) / 2;
  }
  return sum / 2;
}

// Pixels within `radius` units of the centre that nothing lit (sky, ground, ladder, symbol).
int Unlit(const Frame& frame, Spot centre, double radius) {
  int dark = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) > radius * centre.px_per_unit - 1.5) {
        continue;
      }
      const std::uint8_t* p = &frame.rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      dark += std::max({p[0], p[1], p[2]}) < 16;
    }
  }
  return dark;
}

TEST_F(PanelPixels, AttitudeReadsTheTruePitchAtAnyBankAndSkyOrGroundFillsItsCase) {
  const Spot attitude = OnScreen(dial::kAttitudeCentre, kSixpackEye);
  for (const SixPack& panel : SixPacks()) {
    SCOPED_TRACE(panel.name);
    Load(panel.textures);
    // What is dark at level flight is the symbol's own outline (1.36); a few pixels more may be
    // where the turned ladder's edges meet it, an uncovered wedge would be thousands.
    const int dark_level = Unlit(Draw(panel.frame(0, 0, 0, 0, 0)), attitude, panel.horizon_window);
    for (const double pitch : {10.0, -10.0, 25.0, -25.0}) {
      for (const double bank : {0.0, 30.0, -30.0, 60.0, -60.0, 135.0, -135.0, 180.0}) {
        SCOPED_TRACE("pitch " + std::to_string(pitch) + ", bank " + std::to_string(bank));
        const DrawList list = panel.frame(0, 0, 0, RawAngle(pitch), RawAngle(bank));
        std::vector<int> plane;
        const ResolvedFrame resolved = ResolveLayers(list);
        for (std::size_t i = 0; i < resolved.layers.size(); ++i) {
          if (resolved.layers[i].slot == panel.horizon_plane) plane.push_back(int(i) + 1);
        }
        ASSERT_EQ(plane.size(), 1u);
        // Nose down moves the horizon up the plane's vertical: P / 50 units for P degrees.
        const std::optional<double> horizon =
            HorizonAlongVertical(Draw(Only(list, plane)), attitude, bank);
        ASSERT_TRUE(horizon.has_value());
        EXPECT_NEAR(*horizon * dial::kPitchDegreesPerUnit, pitch, 2.5)
            << "read " << *horizon * dial::kPitchDegreesPerUnit;
        EXPECT_LE(Unlit(Draw(list), attitude, panel.horizon_window), dark_level + 24);
      }
    }
  }
}

TEST_F(PanelPixels, NorthAfterOneThirtyFiveShowsTheCardAtNorth) {
  Load(kTextures135);
  Reads135 r = Level135();
  Panel135State fresh;
  BuildFrame135(r, fresh);
  const Frame north = Draw(BuildFrame135(r, fresh));

  Panel135State state;
  r.heading = RawAngle(135);
  BuildFrame135(r, state);
  const Frame east = Draw(BuildFrame135(r, state));
  r.heading = RawAngle(0);
  BuildFrame135(r, state);
  const Frame back = Draw(BuildFrame135(r, state));
  EXPECT_NE(east.rgb, north.rgb);
  EXPECT_EQ(back.rgb, north.rgb);

  Load(kTextures136);
  Reads136 r6 = Level136();
  Panel136State fresh6, state6;
  BuildFrame136(r6, fresh6);
  const Frame north6 = Draw(BuildFrame136(r6, fresh6));
  r6.heading = RawAngle(135);
  BuildFrame136(r6, state6);
  BuildFrame136(r6, state6);
  r6.heading = RawAngle(0);
  BuildFrame136(r6, state6);
  EXPECT_EQ(Draw(BuildFrame136(r6, state6)).rgb, north6.rgb);
}

TEST_F(PanelPixels, VorBarsRestAtFullScaleAndTheAdfNeedlePointsAtTheBearing) {
  Load(kTexturesVor);
  const auto frame = [](std::uint8_t deviation, std::uint8_t glide, std::uint16_t bearing) {
    ReadsVor r;
    r.D1 = r.D2 = deviation;
    r.G = glide;
    r.bearing = bearing;
    PanelVorState state;
    return BuildFrameVor(r, state);
  };
  // 128 lies beyond full scale (127): the bars rest where 127 puts them, off the centre.
  EXPECT_EQ(Draw(frame(128, 128, 0)).rgb, Draw(frame(127, 127, 0)).rgb);
  EXPECT_NE(Draw(frame(127, 127, 0)).rgb, Draw(frame(0, 0, 0)).rgb);
  const Spot adf = OnScreen(dial::kAdfCentre, kVorEye);
  for (const int degrees : {0, 90, 200, 359}) {
    SCOPED_TRACE(std::to_string(degrees) + " deg bearing");
    const DrawList list = frame(0, 0, static_cast<std::uint16_t>(degrees * 65536 / 360));
    const auto layer = LayersAt(list, slotvor::kAdfNeedle, dial::kAdfCentre);
    const auto angle = Pointing(Draw(Only(list, layer)), adf, 0.1, 0.6);
    ASSERT_TRUE(angle.has_value());
    EXPECT_NEAR(Off(*angle, degrees), 0, 2.5) << "measured " << *angle;
  }
  // The bars at full scale stay inside their instrument's case.
  const Frame rest = Draw(frame(0, 0, 0));
  for (const std::uint8_t b : {127, 129}) {
    const Frame full = Draw(frame(b, b, 0));
    for (const dial::PanelPoint c : {dial::kUpperVorCentre, dial::kLowerVorCentre}) {
      const Spot s = OnScreen(c, kVorEye);
      int changed_near = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const double r = std::hypot(x + 0.5 - s.x, y + 0.5 - s.y) / s.px_per_unit;
          if (r > dial::kVorCaseRadius + 0.02 && r < 0.69 &&
              std::abs(full.Luma(x, y) - rest.Luma(x, y)) > 8) {
            ++changed_near;
          }
        }
      }
      EXPECT_EQ(changed_near, 0);
    }
  }
}

}  // namespace
