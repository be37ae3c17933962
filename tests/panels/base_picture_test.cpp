// The base picture against the frame drawn in full: the three panels at rest, in motion and with
// their OFF flags, pass after pass, at the window's size and full screen, must give the same
// pixels, byte for byte, whether the fixed layers come from the base picture or are drawn.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/instrument.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/placement.h"
#include "glpanel/textures.h"
#include "sixpack135/panel135.h"
#include "sixpack136/panel136.h"
#include "sixpack/sixpack_instruments.h"
#include "tests/glpanel/gl_window_test.h"
#include "vor/vor_panel.h"

namespace {

constexpr int kWindowW = 800, kWindowH = 600;

class BasePictureTest : public GlWindowTest {
 protected:
  BasePictureTest() : GlWindowTest("base picture test", kWindowW, kWindowH) {}

  // The state a new GL window starts in for a w x h client area, read back at that size.
  void NewWindowState(int w, int h, bool less_equal) {
    w_ = w, h_ = h;
    GlWindowTest::NewWindowState(w, h, less_equal);
  }

  std::vector<std::uint8_t> ReadBack() {
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w_) * h_ * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w_, h_, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }

  int w_ = kWindowW, h_ = kWindowH;
};

// A panel as a sequence of passes: the list of pass `i` (the panel's state kept between them).
struct PanelRun {
  const char* name;
  std::span<const TextureFile> textures;
  bool less_equal;
  std::function<std::function<DrawList(int)>()> start;  // a fresh panel
};

// Passes 0-2 at rest, 3-40 in motion (every value, past the dials' stops), 41-44 with the link
// down, 45-47 back and still.
constexpr int kPasses = 48;
bool NoData(int i) { return i >= 41 && i <= 44; }
double Motion(int i) { return i < 3 ? 0 : i > 44 ? 40 : i; }

std::vector<PanelRun> Panels() {
  return {
      {"1.35", kTextures135, true,
       [] {
         return [state = Panel135State{}](int i) mutable {
           const double t = Motion(i);
           Reads135 r;
           r.heading = static_cast<std::int32_t>(t * 9e7);
           r.altitude = r.altitude_again = static_cast<std::int32_t>(t * 397);
           r.airspeed = static_cast<std::int32_t>(t * 700);
           r.bank = static_cast<std::int32_t>(std::sin(t / 5) * 6e8);
           r.pitch = static_cast<std::int32_t>(std::cos(t / 7) * 3e8 - 3e8);
           r.vertical_speed = static_cast<std::int32_t>((t - 20) * 200);
           if (i == 20) r.vertical_speed.reset();
           r.no_data = NoData(i);
           return BuildFrame135(r, state);
         };
       }},
      // Placed by the settings so that the instruments overlap: every layer adds, so the base
      // layers still give the same pixels.
      {"1.35 placed over each other", kTextures135, true,
       [] {
         return [state = Panel135State{}](int i) mutable {
           const double t = Motion(i);
           Reads135 r;
           r.heading = static_cast<std::int32_t>(t * 5e7);
           r.altitude = r.altitude_again = static_cast<std::int32_t>(t * 211);
           r.airspeed = static_cast<std::int32_t>(t * 500);
           r.bank = static_cast<std::int32_t>(std::sin(t / 3) * 6e8);
           r.pitch = static_cast<std::int32_t>(std::sin(t / 5) * 3e8);
           r.vertical_speed = static_cast<std::int32_t>((t - 20) * 100);
           r.no_data = NoData(i);
           DrawList list = BuildFrame135(r, state);
           const InstrumentPlace places[] = {
               {"airspeed", 10, 10, 150},  {"attitude", 90, 30, 160}, {"altimeter", 200, 0, 120},
               {"turn", 0, 90, 130},        {"heading", 110, 80, 140}, {"vertical_speed", 190, 70, 150}};
           PlaceInstruments(list, kSixpackInstruments, places, 320, 213);
           return list;
         };
       }},
      {"1.36", kTextures136, false,
       [] {
         return [state = Panel136State{}](int i) mutable {
           const double t = Motion(i);
           Reads136 r;
           r.heading = static_cast<std::int32_t>(-t * 7e7);
           r.altitude = r.altitude_again = static_cast<std::int32_t>(t * 611);
           r.airspeed = static_cast<std::int32_t>(t * 900);
           r.bank = static_cast<std::int32_t>(std::sin(t / 4) * 9e8);
           r.pitch = static_cast<std::int32_t>(std::sin(t / 6) * 4e8);
           r.vertical_speed = static_cast<std::int32_t>((20 - t) * 150);
           r.no_data = NoData(i);
           return BuildFrame136(r, state);
         };
       }},
      {"VOR", kTexturesVor, true,
       [] {
         return [state = PanelVorState{}](int i) mutable {
           const double t = Motion(i);
           ReadsVor r;
           r.bearing = static_cast<std::uint16_t>(t * 1500);
           r.heading = static_cast<std::uint16_t>(t * 9);
           r.C1 = static_cast<std::int32_t>(t * 11);
           r.C2 = static_cast<std::int32_t>(360 - t * 7);
           r.D1 = static_cast<std::uint8_t>(t * 7);
           r.D2 = static_cast<std::uint8_t>(256 - t * 5);
           r.G = static_cast<std::uint8_t>(t * 13);
           if (i % 9 == 4) Command1Click(state);
           if (i % 11 == 5) Command3Click(state);
           r.no_data = NoData(i);
           return BuildFrameVor(r, state);
         };
       }},
  };
}

TEST_F(BasePictureTest, EveryPassShowsThePixelsOfTheFullFrame) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{320, 213}, Size{800, 600}, Size{320, 267}, Size{640, 480}}) {
    for (const PanelRun& panel : Panels()) {
      // The picture in a texture of the viewport's size, and in one of powers of two (GL 1.x).
      const bool power_of_two = size.w == 320;
      SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(size.w) + "x" +
                   std::to_string(size.h) + (power_of_two ? ", powers of two" : ""));
      Load(panel.textures);
      // Today's frames: every layer drawn, pass after pass, from a new window's state.
      NewWindowState(size.w, size.h, panel.less_equal);
      std::vector<std::vector<std::uint8_t>> full;
      auto pass = panel.start();
      for (int i = 0; i < kPasses; ++i) {
        ExecuteDrawList(pass(i), names_.data(), names_.size());
        full.push_back(ReadBack());
      }
      NewWindowState(size.w, size.h, panel.less_equal);
      BasePicture base;
      base.power_of_two_only = power_of_two;
      pass = panel.start();
      for (int i = 0; i < kPasses; ++i) {
        base.Execute(pass(i), names_.data(), names_.size());
        const std::vector<std::uint8_t> got = ReadBack();
        ASSERT_EQ(got.size(), full[i].size());
        std::size_t differ = 0, first = got.size();
        for (std::size_t b = 0; b < got.size(); ++b) {
          if (got[b] != full[i][b]) {
            ++differ;
            if (first == got.size()) first = b;
          }
        }
        ASSERT_EQ(differ, 0u) << "pass " << i << ": " << differ << " bytes differ, the first at "
                              << "x " << first / 3 % size.w << " y " << first / 3 / size.w;
      }
      // Made at the first pass and, where the first pass leaves other blending for the next
      // ones, once more; never for a moving value.
      EXPECT_GE(base.Builds(), 1);
      EXPECT_LE(base.Builds(), 2);
      base.Forget();
    }
  }
}

}  // namespace
