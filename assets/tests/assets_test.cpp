// Checks the committed pictures: that they are what the generator draws today, and that their
// markings lie where the panels' conversions turn the needles, cards and planes. The last cases
// build the panels' own frames and look where their layers land on the pictures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_files.h"
#include "assets/asset_geometry.h"
#include "forms/picture.h"
#include "glpanel/layers.h"
#include "sixpack/tests/raw_angle.h"
#include "sixpack135/panel135.h"
#include "sixpack136/panel136.h"
#include "vor/vor_panel.h"
#include "zerafin_programs.h"

namespace {

using namespace asset_geometry;

std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/zerafin_assets_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fresh_dir_ = new std::string(dir);
    // Fontconfig keeps its caches to the end of the process; that is no leak of ours.
    const std::string command =
        std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZERAFIN_DRAW_ASSETS + "' '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    committed_ = new std::map<std::string, Picture>;
    std::vector<std::string> names(asset_files::kInstrumentBitmaps.begin(),
                                   asset_files::kInstrumentBitmaps.end());
    names.push_back(asset_files::kRadioPicture);
    for (const std::string& name : names) {
      std::string error;
      Picture p;
      ASSERT_TRUE(DecodePictureFile(std::string(ZERAFIN_ASSETS_DIR) + "/" + name, p, error))
          << error;
      (*committed_)[name] = std::move(p);
    }
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf '" + *fresh_dir_ + "'").c_str());
    delete fresh_dir_;
    delete committed_;
  }

  static const Picture& Pic(const std::string& name) { return committed_->at(name); }

  // Brightest channel of the pixel that holds point p.
  static int Level(const Picture& pic, Point p) {
    const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
    const std::uint32_t c = pic.PixelColour(x, y);
    return std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
  }
  static std::array<int, 3> Channels(const Picture& pic, Point p) {
    const std::uint32_t c = pic.PixelColour(static_cast<int>(p.x), static_cast<int>(p.y));
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
            static_cast<int>((c >> 16) & 0xFF)};
  }
  // Lit pixels in the square of half-size `half` around p.
  static int LitNear(const Picture& pic, Point p, int half) {
    int n = 0;
    for (int dy = -half; dy <= half; ++dy)
      for (int dx = -half; dx <= half; ++dx) n += Level(pic, {p.x + dx, p.y + dy}) > 128;
    return n;
  }

  // The horizon plane's bitmap is larger and shares the others' centre: a point of their
  // 256-px frame on it.
  static Point OnPlane(Point p) { return {p.x + kHorizonPlaneInset, p.y + kHorizonPlaneInset}; }

  static std::string* fresh_dir_;
  static std::map<std::string, Picture>* committed_;
};

std::string* Pictures::fresh_dir_ = nullptr;
std::map<std::string, Picture>* Pictures::committed_ = nullptr;

TEST_F(Pictures, CommittedFilesAreWhatTheGeneratorDraws) {
  std::vector<std::string> names(asset_files::kInstrumentBitmaps.begin(),
                                 asset_files::kInstrumentBitmaps.end());
  names.push_back(asset_files::kRadioPicture);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<char> committed = ReadBytes(std::string(ZERAFIN_ASSETS_DIR) + "/" + name);
    const std::vector<char> fresh = ReadBytes(*fresh_dir_ + "/" + name);
    ASSERT_FALSE(fresh.empty()) << "the generator did not write it";
    if (committed == fresh) continue;
    // Not byte for byte: accept it only if every pixel is the same.
    Picture a, b;
    std::string error;
    ASSERT_TRUE(DecodePictureFile(*fresh_dir_ + "/" + name, b, error)) << error;
    a = Pic(name);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) differing += a.rgb[i] != b.rgb[i];
    EXPECT_EQ(differing, 0) << "bytes differ from a fresh drawing: run assets/regenerate.sh";
  }
}

TEST_F(Pictures, SizesAndBlackBordersAgainstFilteringBleed) {
  for (const char* name : asset_files::kInstrumentBitmaps) {
    SCOPED_TRACE(name);
    const Picture& p = Pic(name);
    const int size = std::string(name) == "actitudplano.BMP" ? kHorizonPlaneSize : kBitmapSize;
    ASSERT_EQ(p.width, size);
    ASSERT_EQ(p.height, size);
    bool mask = false;
    for (const char* m : asset_files::kMaskBitmaps) mask |= std::string(m) == name;
    if (mask) continue;  // masks multiply; white at the edge keeps what is beneath
    int lit_edge = 0;
    for (int i = 0; i < size; ++i) {
      lit_edge += Level(p, {double(i), 0}) > 8;
      lit_edge += Level(p, {double(i), size - 1.0}) > 8;
      lit_edge += Level(p, {0, double(i)}) > 8;
      lit_edge += Level(p, {size - 1.0, double(i)}) > 8;
    }
    EXPECT_EQ(lit_edge, 0);
  }
  // The VOR & ADF instruments stand 1.4 units apart: their cards, overlays and the ADF's mask
  // and needle stay within 84 px of the centre, or they would reach into the neighbour.
  for (const char* name : {"Direc2.BMP", "Direc3.BMP", "Direc5.BMP", "diregyromask.BMP"}) {
    SCOPED_TRACE(name);
    int outside = 0;
    for (int y = 0; y < kBitmapSize; ++y)
      for (int x = 0; x < kBitmapSize; ++x)
        if (std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre) > kVorRadius + 1)
          outside += Level(Pic(name), {double(x), double(y)}) > 8;
    EXPECT_EQ(outside, 0);
  }
  const Picture& radio = Pic(asset_files::kRadioPicture);
  EXPECT_EQ(radio.width, kRadioWidth);
  EXPECT_EQ(radio.height, kRadioHeight);
}

// A point on a dial that must be lit (a marking or needle) or dark (where nothing may be).
struct Probe {
  const char* file;
  double radius;
  double angle;  // clockwise from 12 o'clock
  bool lit;
  const char* what;
};

TEST_F(Pictures, DialMarkingsAndNeedlesLieWhereThePanelsTurnThem) {
  const std::vector<Probe> probes = {
      // Major airspeed ticks every 10 kt at 1.5 degrees per knot; minor ticks start further out.
      {"airspeed24.BMP", 92, AirspeedAngle(40), true, "40 kt"},
      {"airspeed24.BMP", 92, AirspeedAngle(100), true, "100 kt"},
      {"airspeed24.BMP", 92, AirspeedAngle(150), true, "150 kt"},
      {"airspeed24.BMP", 92, AirspeedAngle(200), true, "200 kt"},
      {"airspeed24.BMP", 92, AirspeedAngle(105), false, "105 kt is a minor tick"},
      {"airspeed24.BMP", 92, AirspeedAngle(20), false, "no marks below 40 kt"},
      // Altimeter digit ticks every 36 degrees, nothing half-way between minor ticks.
      {"altimetro.BMP", 95, AltimeterDigitAngle(0), true, "0"},
      {"altimetro.BMP", 95, AltimeterDigitAngle(3), true, "3"},
      {"altimetro.BMP", 95, AltimeterDigitAngle(7), true, "7"},
      {"altimetro.BMP", 105, AltimeterDigitAngle(3) + 18, false, "between 20-ft ticks"},
      // Vertical speed: 0 at 9 o'clock, climb clockwise, 0.0765 degrees per ft/min.
      {"VerticalSpeed.BMP", 95, VsiAngle(0), true, "0 fpm"},
      {"VerticalSpeed.BMP", 95, VsiAngle(500), true, "+500 fpm"},
      {"VerticalSpeed.BMP", 95, VsiAngle(1000), true, "+1000 fpm"},
      {"VerticalSpeed.BMP", 95, VsiAngle(2000), true, "+2000 fpm"},
      {"VerticalSpeed.BMP", 95, VsiAngle(-1000), true, "-1000 fpm"},
      {"VerticalSpeed.BMP", 95, VsiAngle(-2000), true, "-2000 fpm"},
      {"VerticalSpeed.BMP", 105, VsiAngle(1050), false, "between 100-fpm ticks"},
      {"VerticalSpeed.BMP", 105, VsiAngle(-550), false, "between 100-fpm ticks"},
      {"VerticalSpeed.BMP", 95, VsiAngle(1100), false, "1100 fpm is a minor tick"},
      // Heading card: long ticks every 10 degrees, N at the top, clockwise.
      {"Directional_Gyro_Card.BMP", 88, 0, true, "N tick"},
      {"Directional_Gyro_Card.BMP", 88, 90, true, "E tick"},
      {"Directional_Gyro_Card.BMP", 88, 230, true, "230 tick"},
      {"Directional_Gyro_Card.BMP", 88, 45, false, "45 is a short tick"},
      {"Direc2.BMP", kVorCardRadius - 10, 0, true, "N tick"},
      {"Direc2.BMP", kVorCardRadius - 10, 120, true, "120 tick"},
      {"Direc2.BMP", kVorCardRadius - 10, 125, false, "125 is a short tick"},
      // Bank scale on the upper arc only.
      {"actitudbank.BMP", 100, 0, true, "zero mark"},
      {"actitudbank.BMP", 100, 10, true, "10"},
      {"actitudbank.BMP", 100, -20, true, "-20"},
      {"actitudbank.BMP", 100, 30, true, "30"},
      {"actitudbank.BMP", 100, -45, true, "-45"},
      {"actitudbank.BMP", 100, 60, true, "60"},
      {"actitudbank.BMP", 100, 15, false, "no 15 mark"},
      {"actitudbank.BMP", 100, 75, false, "no 75 mark"},
      {"actitudbank.BMP", 100, 180, false, "lower arc empty"},
      // Turn coordinator: wing tips on the level marks; L and R marks 30 degrees below.
      {"angulo.BMP", kTurnWingRadius - 3, 90, true, "right wing tip"},
      {"angulo.BMP", kTurnWingRadius - 3, 270, true, "left wing tip"},
      {"angulo.BMP", kTurnWingRadius - 3, 60, false, "wings level"},
      {"fondoangulo.BMP", 100, 90, true, "level mark"},
      {"fondoangulo.BMP", 100, 270, true, "level mark"},
      {"fondoangulo.BMP", 100, 90 + kTurnLimitDeg, true, "R mark"},
      {"fondoangulo.BMP", 100, 270 - kTurnLimitDeg, true, "L mark"},
      {"fondoangulo.BMP", 100, 105, false, "between the marks"},
      // Needles: airspeed and fast altimeter needle up and long; slow/VSI needle up, shorter;
      // ADF needle down; deviation bar from the pivot down.
      {"barramiles.BMP", 40, 0, true, "shaft"},
      {"barramiles.BMP", 98, 0, true, "near the tip"},
      {"barramiles.BMP", 40, 180, false, "points up"},
      {"barramiles.BMP", 40, 90, false, "points up"},
      {"barracien.BMP", 40, 0, true, "shaft"},
      {"barracien.BMP", 84, 0, true, "arrow head"},
      {"barracien.BMP", 100, 0, false, "shorter than the fast needle"},
      {"barracien.BMP", 40, 180, false, "points up"},
      {"Direc5.BMP", 40, 180, true, "shaft"},
      {"Direc5.BMP", 66, 180, true, "head"},
      {"Direc5.BMP", 66, 0, false, "points down"},
      {"Direc5.BMP", 40, 90, false, "points down"},
      {"barradiezmil.BMP", 50, 0, true, "thin shaft"},
      {"barradiezmil.BMP", 52, 4, false, "thin"},
      {"barradiezmil.BMP", 100, 0, true, "triangle"},
      {"barradiezmil.BMP", 109, 0, true, "tip at the dial's edge"},
      {"barradiezmil.BMP", 40, 180, false, "points up"},
      {"vor2barra.BMP", 20, 180, true, "below the pivot"},
      {"vor2barra.BMP", 124, 180, true, "to the bottom"},
      {"vor2barra.BMP", 20, 0, false, "nothing above the pivot"},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::string(p.file) + " at " + std::to_string(p.angle) + " deg, r " +
                 std::to_string(p.radius) + ": " + p.what);
    const int level = Level(Pic(p.file), Polar(p.radius, p.angle));
    if (p.lit)
      EXPECT_GT(level, 160);
    else
      EXPECT_LT(level, 40);
  }
  // The panels' own numbers: airspeed raw 12800 (100 kt) turns the needle to 150 degrees;
  // 1000 ft/min = 5.08 m/s x 256 = 1300.5 raw, / 17 = 76.5 degrees clockwise from 9 o'clock.
  EXPECT_DOUBLE_EQ(AirspeedAngle(100), std::round(12800 / 128.0 * 1.5));
  EXPECT_NEAR(VsiAngle(1000) - 270, 76.5, 0.05);
}

TEST_F(Pictures, NumeralsSitAtTheirValues) {
  struct Label {
    const char* file;
    double radius, angle;
    bool present;
  };
  const std::vector<Label> labels = {
      {"airspeed24.BMP", 74, AirspeedAngle(100), true},
      {"airspeed24.BMP", 74, AirspeedAngle(60), true},
      {"airspeed24.BMP", 74, AirspeedAngle(0), false},
      {"altimetro.BMP", 75, AltimeterDigitAngle(5), true},
      {"altimetro.BMP", 75, AltimeterDigitAngle(9), true},
      {"altimetro.BMP", 75, AltimeterDigitAngle(5) + 18, false},
      {"VerticalSpeed.BMP", 72, VsiAngle(1000), true},
      {"VerticalSpeed.BMP", 72, VsiAngle(-1500), true},
      {"VerticalSpeed.BMP", 72, VsiAngle(0), true},
      {"VerticalSpeed.BMP", 72, VsiAngle(750), false},
      {"Directional_Gyro_Card.BMP", 70, 90, true},
      {"Directional_Gyro_Card.BMP", 70, 45, false},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(std::string(l.file) + " at " + std::to_string(l.angle));
    const int lit = LitNear(Pic(l.file), Polar(l.radius, l.angle), 4);
    if (l.present)
      EXPECT_GT(lit, 6);
    else
      EXPECT_EQ(lit, 0);
  }
}

TEST_F(Pictures, AirspeedArcsCarryTheirColours) {
  const Picture& p = Pic("airspeed24.BMP");
  const auto green = Channels(p, Polar(105, AirspeedAngle(92.5)));
  EXPECT_GT(green[1], green[0] + 80);
  EXPECT_GT(green[1], green[2] + 80);
  const auto yellow = Channels(p, Polar(105, AirspeedAngle(142.5)));
  EXPECT_GT(yellow[0], 180);
  EXPECT_GT(yellow[1], 150);
  EXPECT_LT(yellow[2], 80);
  const auto red = Channels(p, Polar(89, AirspeedAngle(kNeverExceedKt)));
  EXPECT_GT(red[0], 180);
  EXPECT_LT(red[1], 80);
  const auto flap = Channels(p, Polar(97, AirspeedAngle(72.5)));
  EXPECT_GT(flap[2], 200);  // white
  EXPECT_LT(Level(p, Polar(97, AirspeedAngle(92.5))), 40) << "white arc ends at 85 kt";
  EXPECT_LT(Level(p, Polar(105, AirspeedAngle(172.5))), 40) << "no arc beyond the red line";
}

TEST_F(Pictures, HorizonPlaneLadderAtTwoPointFiveSixPixelsPerDegree) {
  const Picture& p = Pic("actitudplano.BMP");
  const auto sky = Channels(p, OnPlane({200, 70}));
  const auto ground = Channels(p, OnPlane({200, 190}));
  EXPECT_GT(sky[2], sky[0] + 60) << "sky on top";
  EXPECT_GT(ground[0], ground[2] + 40) << "ground below";
  EXPECT_GT(Level(p, OnPlane({60, kCentre})), 200) << "horizon through the centre";
  for (int deg : kLadderDegrees) {
    for (int sign : {1, -1}) {
      SCOPED_TRACE(sign * deg);
      const double row = PitchLineRow(sign * deg);
      const auto line = Channels(p, OnPlane({kCentre + 8, row}));
      EXPECT_GT(std::min({line[0], line[1], line[2]}), 200) << "white rung";
      // Half-way to the next rung: the sky or ground colour, not white.
      const auto between = Channels(p, OnPlane({kCentre + 8, PitchLineRow(sign * (deg + 2.5))}));
      EXPECT_LT(std::min({between[0], between[1], between[2]}), 150);
      const auto beside = Channels(p, OnPlane({kCentre + 8, row - 4}));
      if (sign > 0)
        EXPECT_GT(beside[2], beside[0]) << "nose-up rungs lie in the sky";
      else
        EXPECT_GT(beside[0], beside[2]) << "nose-down rungs lie in the ground";
    }
  }
  // Moved by the largest pitch, along any bank, the plane still fills the whole case: sky on
  // the sky's side of the horizon, ground on the ground's.
  const double shift = dial::kPitchLimitDegrees * kPixelsPerPitchDegree;
  for (double a = 0; a < 360; a += 15) {
    SCOPED_TRACE(a);
    const Point edge = Polar(kBezelInnerRadius, a);
    for (double s : {shift, -shift}) {
      const auto c = Channels(p, OnPlane({edge.x, edge.y + s}));
      if (edge.y + s < kCentre - 3) {
        EXPECT_GT(c[2], c[0] + 40) << "sky";
      } else if (edge.y + s > kCentre + 3) {
        EXPECT_GT(c[0], c[2] + 40) << "ground";
      }
    }
  }
}

TEST_F(Pictures, MasksBlackExactlyWhereTheirImagesDraw) {
  const std::pair<const char*, const char*> pairs[] = {
      {"actitudbankmask.BMP", "actitudbank.BMP"},
      {"actitudbarsmask.BMP", "actitudbars.BMP"},
  };
  for (const auto& [mask_name, image_name] : pairs) {
    SCOPED_TRACE(mask_name);
    const Picture& mask = Pic(mask_name);
    const Picture& image = Pic(image_name);
    int drawn = 0, uncovered = 0, kept = 0;
    for (int y = 0; y < kBitmapSize; ++y) {
      for (int x = 0; x < kBitmapSize; ++x) {
        if (Level(image, {double(x), double(y)}) > 24) {
          ++drawn;
          uncovered += Level(mask, {double(x), double(y)}) > 16;
        } else {
          const auto c = Channels(mask, {double(x), double(y)});
          kept += c[0] == 255 && c[1] == 255 && c[2] == 255;
        }
      }
    }
    EXPECT_GT(drawn, 200);
    EXPECT_EQ(uncovered, 0) << "image pixels the mask does not clear";
    EXPECT_GT(kept, kBitmapSize * kBitmapSize * 9 / 10) << "full white keeps the rest as it is";
  }
  const Picture& window = Pic("actitudplanomask.BMP");
  for (double a = 0; a < 360; a += 30) {
    EXPECT_EQ(Channels(window, Polar(kHorizonWindowRadius - 3, a))[1], 255) << a;
    EXPECT_LT(Level(window, Polar(kBankInnerRadius, a)), 16) << a;
  }
}

// The 1.36 attitude indicator, level and unturned, composed as that panel draws it: plane
// added; plane mask multiplied; bank scale added; bank mask multiplied; bank scale added; bars
// mask multiplied; bars added; face added last. Channels saturate at 255.
TEST_F(Pictures, MaskedAttitudeShowsEachLayerInItsTrueColours) {
  const char* order[][2] = {{"actitudplano.BMP", "+"}, {"actitudplanomask.BMP", "*"},
                            {"actitudbank.BMP", "+"},  {"actitudbankmask.BMP", "*"},
                            {"actitudbank.BMP", "+"},  {"actitudbarsmask.BMP", "*"},
                            {"actitudbars.BMP", "+"},  {"actitudfondo.BMP", "+"}};
  std::vector<int> screen(kBitmapSize * kBitmapSize * 3, 0);
  for (const auto& [name, op] : order) {
    const Picture& p = Pic(name);
    // The horizon plane's larger bitmap, seen through the others' 256-px frame.
    const auto inset = static_cast<std::size_t>((p.width - kBitmapSize) / 2);
    for (std::size_t i = 0; i < screen.size(); ++i) {
      const std::size_t row = i / (kBitmapSize * 3) + inset, col = i % (kBitmapSize * 3);
      const int v = p.rgb[row * static_cast<std::size_t>(p.width) * 3 + inset * 3 + col];
      screen[i] = *op == '+' ? std::min(255, screen[i] + v) : screen[i] * v / 255;
    }
  }
  auto at = [&](Point q) {
    const std::size_t i = (static_cast<std::size_t>(q.y) * kBitmapSize + std::size_t(q.x)) * 3;
    return std::array<int, 3>{screen[i], screen[i + 1], screen[i + 2]};
  };
  auto same = [](std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
  };
  // The aircraft symbol in its own orange, not tinted by the sky beneath it.
  const Point wing{kCentre + 40, kCentre};
  EXPECT_TRUE(same(at(wing), Channels(Pic("actitudbars.BMP"), wing)));
  // The sky inside the window as the plane has it.
  const Point sky{kCentre + 30, kCentre - 40};
  EXPECT_TRUE(same(at(sky), Channels(Pic("actitudplano.BMP"), OnPlane(sky))));
  // Between the bank marks, outside the window, the plane is cleared away.
  const auto between = at(Polar(kBankInnerRadius + 6, 5));
  EXPECT_LT(std::max({between[0], between[1], between[2]}), 10);
  const auto tick = at(Polar(kBankInnerRadius + 6, 30));
  EXPECT_GT(std::min({tick[0], tick[1], tick[2]}), 200) << "the 30-degree mark, white";
  // The face is black inside the bank marks' ring, so it covers neither them nor, on the
  // heading indicator, the card.
  for (double a = 0; a < 360; a += 10)
    EXPECT_LT(Level(Pic("actitudfondo.BMP"), Polar(kBankOuterRadius, a)), 16) << a;
}

TEST_F(Pictures, RadioBoxesLieUnderEveryLabel) {
  const Picture& p = Pic(asset_files::kRadioPicture);
  for (const PixelRect& b : kRadioBoxes) {
    SCOPED_TRACE(b.label);
    int brightest = 0;
    for (int y = b.y - 1; y < b.y + b.h + 1; ++y)
      for (int x = b.x - 1; x < b.x + b.w + 1; ++x)
        brightest = std::max(brightest, Level(p, {double(x), double(y)}));
    EXPECT_LT(brightest, 48) << "the label's rectangle is not all black";
    // Beyond the box and its recessed edge the light brown field shows again.
    const auto field = Channels(p, {b.x + b.w + kRadioBoxMargin + 5.0, b.y + b.h / 2.0});
    EXPECT_GT(field[0], 150);
    EXPECT_GT(field[0], field[2] + 30);
  }
}

// ---- the panels' own frames against the pictures ----------------------------------------

// The layer of `slot` drawn at `at`, within `reach` units (a moving plane strays from it).
const ResolvedLayer& LayerOf(const ResolvedFrame& frame, int slot, dial::PanelPoint at,
                             double reach = 1e-4) {
  for (const ResolvedLayer& l : frame.layers)
    if (l.slot == slot && std::abs(l.x - at.x) < 1e-4 && std::abs(l.y - at.y) < reach) return l;
  ADD_FAILURE() << "no layer of slot " << slot << " at (" << at.x << ", " << at.y << ")";
  static const ResolvedLayer none;
  return none;
}

// a - b in degrees, brought into [-180, 180).
double Off(double a, double b) {
  const double d = WrapDegrees(a - b + 180);
  return d - 180;
}

// The 1.35 panel's second pass of the same reads (the heading card lags one pass).
ResolvedFrame Frame135(const Reads135& reads) {
  Panel135State state;
  BuildFrame135(reads, state);
  return ResolveLayers(BuildFrame135(reads, state));
}

Reads135 Level135() {
  Reads135 r;
  r.heading = r.altitude = r.altitude_again = r.bank = r.pitch = r.vertical_speed = 0;
  return r;
}

// A needle or card layer turned by the panel, and the picture it turns.
struct Needle {
  int slot;
  dial::PanelPoint at;
  const char* dial_file;
};

TEST_F(Pictures, SixPackNeedlesTurnedByThePanelPointAtTheirMarks) {
  using namespace slot135;
  const Needle airspeed{kLongNeedle, dial::kAirspeedCentre, "airspeed24.BMP"};
  const Needle vsi{kShortNeedle, dial::kVsiCentre, "VerticalSpeed.BMP"};
  for (const int kt : {40, 60, 100, 150, 200}) {
    SCOPED_TRACE(std::to_string(kt) + " kt");
    Reads135 r = Level135();
    r.airspeed = kt * 128;
    const double cw = WrapDegrees(-LayerOf(Frame135(r), airspeed.slot, airspeed.at).angle);
    EXPECT_NEAR(Off(cw, AirspeedAngle(kt)), 0, 0.5);
    EXPECT_GT(Level(Pic(airspeed.dial_file), Polar(92, cw)), 160) << "on the major tick";
  }
  for (const int fpm : {500, 1000, 1500, 2000, -500, -1000, -2000}) {
    SCOPED_TRACE(std::to_string(fpm) + " ft/min");
    Reads135 r = Level135();
    // As the simulator sends it: metres per second * 256.
    r.vertical_speed = static_cast<std::int32_t>(
        std::lround(fpm * kMetresPerFoot / 60 * kVsiRawPerMetrePerSecond));
    const double cw = WrapDegrees(-LayerOf(Frame135(r), vsi.slot, vsi.at).angle);
    EXPECT_NEAR(Off(cw, VsiAngle(fpm)), 0, 0.6);
    EXPECT_GT(Level(Pic(vsi.dial_file), Polar(95, cw)), 160) << "on the major tick";
  }
  // The altimeter's three pointers against its dial of digits, read together, within half a
  // 20 ft tick of the height flown, from the bottom of its range to the top.
  for (const int feet : {-1000, 0, 9990, 12345, 30000, 45000, 50000}) {
    SCOPED_TRACE(std::to_string(feet) + " ft");
    Reads135 r = Level135();
    // As the simulator sends it: whole metres.
    r.altitude = r.altitude_again = static_cast<std::int32_t>(std::lround(feet * kMetresPerFoot));
    const ResolvedFrame f = Frame135(r);
    const auto reading = [&](int slot, double feet_per_turn) {
      const double cw = WrapDegrees(-LayerOf(f, slot, dial::kAltimeterCentre).angle);
      return cw / 360 * feet_per_turn;
    };
    const double hundreds = reading(kLongNeedle, 1000);
    const double thousands = reading(kShortNeedle, 10000);
    const double ten_thousands = reading(kTenThousandsPointer, 100000);
    // Each pointer on its own scale; the next finer one settles what the coarser one leaves.
    const double wrapped = std::fmod(feet + 100000.0, 100000.0);
    EXPECT_NEAR(Off(hundreds * 0.36, std::fmod(wrapped, 1000) * 0.36), 0, 3.6);
    EXPECT_NEAR(Off(thousands * 0.036, std::fmod(wrapped, 10000) * 0.036), 0, 0.36);
    EXPECT_NEAR(Off(ten_thousands * 0.0036, wrapped * 0.0036), 0, 0.036);
  }
  // The card turns its heading's tick under the lubber line at 12 o'clock.
  for (const int heading : {10, 90, 230, 300}) {
    SCOPED_TRACE(std::to_string(heading) + " deg heading");
    Reads135 r = Level135();
    r.heading = RawAngle(heading);
    const double turn = LayerOf(Frame135(r), kHeadingCard, dial::kHeadingCentre).angle;
    EXPECT_NEAR(Off(turn, heading), 0, 0.5);
    EXPECT_GT(Level(Pic("Directional_Gyro_Card.BMP"), Polar(88, turn)), 160);
  }
}

TEST_F(Pictures, AttitudeAndTurnLayersMovedByThePanelMeetTheirMarks) {
  using namespace slot135;
  // Pitch (nose down positive): the plane moves until the rung of the opposite pitch sits on
  // the aircraft symbol at the instrument's centre.
  for (const int pitch : {-20, -10, -5, 5, 10, 25}) {
    SCOPED_TRACE(std::to_string(pitch) + " deg pitch");
    Reads135 r = Level135();
    r.pitch = RawAngle(pitch);
    const ResolvedLayer plane =  // a copy: the frame is a temporary
        LayerOf(Frame135(r), kHorizonPlane, dial::kAttitudeCentre, /*reach=*/0.6);
    const double rung_above_centre_px =
        (plane.y - dial::kAttitudeCentre.y) * kPixelsPerUnit + kCentre - PitchLineRow(-pitch);
    EXPECT_NEAR(rung_above_centre_px, 0, 0.5);
    const auto rung = Channels(Pic("actitudplano.BMP"), OnPlane({kCentre + 8, PitchLineRow(-pitch)}));
    EXPECT_GT(std::min({rung[0], rung[1], rung[2]}), 200) << "a white rung";
  }
  // Bank: the scale's mark of the bank comes to 12 o'clock, and the turn plane's wing tip
  // rests on the L or R mark from 30 degrees on.
  for (const int bank : {10, 20, 30, 45, 60, -10, -30, -60}) {
    SCOPED_TRACE(std::to_string(bank) + " deg bank");
    Reads135 r = Level135();
    r.bank = RawAngle(bank);
    const ResolvedFrame f = Frame135(r);
    const double scale = LayerOf(f, kBankScale, dial::kAttitudeCentre).angle;
    EXPECT_GT(Level(Pic("actitudbank.BMP"), Polar(100, scale)), 160) << "mark under the index";
    const double turn = LayerOf(f, kTurnPlane, dial::kTurnCentre).angle;
    if (std::abs(bank) >= 30) {
      const double low_tip = turn > 0 ? 270 - turn : 90 - turn;
      EXPECT_GT(Level(Pic("fondoangulo.BMP"), Polar(100, low_tip)), 160) << "on L or R";
    }
  }
}

TEST_F(Pictures, VorBarsTurnedByThePanelCrossTheirDots) {
  using namespace slotvor;
  // Each fifth of full scale puts the course bar on a dot of the centre row, each quarter puts
  // the glideslope bar on a dot of the column right of the centre; both ways.
  for (const int k : {-5, -4, -3, -2, -1, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("course dot " + std::to_string(k));
    ReadsVor r;
    const long d = std::lround(kFullDeflection * k / kDeviationDots);
    r.D1 = r.D2 = static_cast<std::uint8_t>(d < 0 ? d + 256 : d);
    PanelVorState state;
    const ResolvedFrame f = ResolveLayers(BuildFrameVor(r, state));
    for (const auto& [pivot, centre] :
         {std::pair{dial::kUpperCourseBarPivot, dial::kUpperVorCentre},
          std::pair{dial::kLowerCourseBarPivot, dial::kLowerVorCentre}}) {
      const ResolvedLayer& bar = LayerOf(f, kDeviationBar, pivot);
      const ResolvedLayer& card = LayerOf(f, kCardOverlay, centre);
      const double above_px = (bar.y - card.y) * kPixelsPerUnit;
      const double across_px = above_px * std::tan(bar.angle * kPi / 180);
      EXPECT_GT(Level(Pic("Direc3.BMP"), {kCentre + across_px, kCentre}), 160);
    }
  }
  for (const int k : {-4, -3, -2, -1, 1, 2, 3, 4}) {
    SCOPED_TRACE("glideslope dot " + std::to_string(k));
    ReadsVor r;
    const long g = std::lround(kFullDeflection * k / 4);
    r.G = static_cast<std::uint8_t>(g < 0 ? g + 256 : g);
    PanelVorState state;
    const ResolvedFrame f = ResolveLayers(BuildFrameVor(r, state));
    const ResolvedLayer& bar = LayerOf(f, kDeviationBar, dial::kGlideBarPivot);
    const ResolvedLayer& card = LayerOf(f, kCardOverlay, dial::kUpperVorCentre);
    const double reach_px = (card.x - bar.x) * kPixelsPerUnit + 32;  // the dots' column
    const double below_px = reach_px * std::tan((90 - bar.angle) * kPi / 180);
    EXPECT_GT(Level(Pic("Direc3.BMP"), {kCentre + 32, kCentre + below_px}), 160);
  }
}

// The list of programs names the pictures each program loads: exactly the panels' texture sets
// and the radio's picture, and together exactly the pictures the generator draws.
TEST(ListedPictures, AreWhatTheProgramsLoadAndWhatTheGeneratorDraws) {
  using Names = std::set<std::string>;
  const auto listed = [](const ListedProgram& p) {
    return Names(p.pictures.begin(), p.pictures.end());
  };
  const auto files = [](std::span<const TextureFile> set) {
    Names names;
    for (const TextureFile& t : set) names.insert(t.file);
    return names;
  };
  EXPECT_EQ(listed(Listed("zerafinGL135")), files(kTextures135));
  EXPECT_EQ(listed(Listed("zerafinGL136")), files(kTextures136));
  EXPECT_EQ(listed(Listed("zerafinGLVOR")), files(kTexturesVor));
  EXPECT_EQ(listed(Listed("ZerafinRADIO")), Names{asset_files::kRadioPicture});

  Names all, drawn(asset_files::kInstrumentBitmaps.begin(), asset_files::kInstrumentBitmaps.end());
  drawn.insert(asset_files::kRadioPicture);
  for (const ListedProgram& p : kListedPrograms) {
    const Names mine = listed(p);
    all.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(all, drawn);
}

}  // namespace
