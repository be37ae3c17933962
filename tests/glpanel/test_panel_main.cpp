// A panel for the framework's tests: a dial and a turning needle from two bitmaps beside the
// program. It reports on standard output what the tests look for: each texture load (one per
// window build), the first frame of each window, and the first timer tick.
//   ZERAFIN_TEST_PANEL_DIAL  file name of the dial bitmap (default test_panel_dial.bmp)
//   ZERAFIN_TEST_PANEL_FRAMES  end after this many frames (DrawPanel false)
//   ZERAFIN_TEST_PANEL_TICKS   when set, a line "tick" for every timer tick, not the first only
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glpanel/draw_list.h"
#include "glpanel/panel.h"
#include "glpanel/textures.h"

namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

class TestPanel : public Panel {
 public:
  Form1 Form() const override {
    Form1 form;
    form.caption = "Zerafin test panel";
    form.client_width_px = 320;
    form.client_height_px = 213;
    form.timer_interval_ms = 100;
    return form;
  }

  bool LoadPanelTextures() override {
    TextureNames().assign(2, 0);
    const std::string files[2] = {EnvOr("ZERAFIN_TEST_PANEL_DIAL", "test_panel_dial.bmp"),
                                  "test_panel_needle.bmp"};
    for (int slot = 0; slot < 2; ++slot) {
      PixelBuffer buffer;
      std::int32_t height = 0, width = 0;
      LoadBitmapPixels(files[slot], buffer, height, width);
      MakeTexture(TextureNames()[slot], buffer, width, height);
    }
    ++loads_;
    frames_in_window_ = 0;
    std::printf("loaded %d\n", loads_);
    std::fflush(stdout);
    return true;
  }

  bool DrawPanel() override {
    const double angle = frames_ * 2.0;
    DrawList list = {OpClear()};
    for (int i = 0; i < 2; ++i) {
      list.push_back(OpIdentity());
      list.push_back(OpTranslate(-1.2f + 2.4f * i, 0, -6));
      list.push_back(OpQuad(0));
      list.push_back(OpIdentity());
      list.push_back(OpTranslate(-1.2f + 2.4f * i, 0, -5.9f));
      list.push_back(OpRotate(-angle, i == 0));
      list.push_back(OpQuad(1));
    }
    ExecuteDrawList(list, TextureNames().data(), TextureNames().size());
    ++frames_;
    if (frames_in_window_++ == 0) {
      std::printf("first frame %d\n", loads_);
      std::fflush(stdout);
    }
    static const long limit = std::atol(EnvOr("ZERAFIN_TEST_PANEL_FRAMES", "0").c_str());
    return limit <= 0 || frames_ < limit;
  }

  void Timer1Tick() override {
    static const bool every = std::getenv("ZERAFIN_TEST_PANEL_TICKS") != nullptr;
    if (ticks_++ == 0 || every) {
      std::printf("tick\n");
      std::fflush(stdout);
    }
  }

 private:
  int loads_ = 0;
  long frames_ = 0;
  int frames_in_window_ = 0;
  int ticks_ = 0;
};

}  // namespace

int main() {
  TestPanel panel;
  const int code = RunPanelProgram(panel);
  std::printf("exit %d\n", code);
  std::fflush(stdout);
  return code;
}
