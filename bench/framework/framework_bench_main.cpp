// The framework with a trivial panel: the benchmark scene through RunPanelProgram, DrawPanel,
// ExecuteDrawList, the buffer swap and the event pump. Prints "fps F" at the end.
//   ZERAFIN_BENCH_FRAMES  frames to time (after a warm-up)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/framework/bench_quads.h"
#include "glpanel/draw_list.h"
#include "glpanel/panel.h"
#include "glpanel/textures.h"

namespace {

// Times a fixed scene as a Panel: each DrawPanel call builds and executes one frame, then returns
// true until the warm-up and the timed frames are done. Swaps and event handling between timed
// frames count in the result.
class BenchPanel : public Panel {
 public:
  explicit BenchPanel(long frames) : frames_(frames) {}

  Form1 Form() const override {
    Form1 form;
    form.caption = "Zerafin framework benchmark";
    form.client_width_px = 320;
    form.client_height_px = 213;
    form.timer_interval_ms = 1000;
    return form;
  }

  bool LoadPanelTextures() override {
    // The name list needs its one slot before MakeTexture is handed slot 0; DrawPanel later passes
    // the same list to ExecuteDrawList.
    TextureNames().assign(1, 0);
    PixelBuffer buffer;
    buffer.width = buffer.height = kBenchTextureSize;
    buffer.bytes = BenchTexturePixels();
    MakeTexture(TextureNames()[0], buffer, buffer.width, buffer.height);
    return true;
  }

  bool DrawPanel() override {
    // Read before the first timed frame is built, so list building is timed too. The frame counter
    // starts at 0, so exactly kBenchWarmupFrames frames go untimed.
    if (frame_ == kBenchWarmupFrames) start_ = std::chrono::steady_clock::now();
    list_.clear();
    list_.push_back(OpClear());
    for (int q = 0; q < kBenchQuads; ++q) {
      const BenchQuadPlace place = BenchPlace(q, frame_);
      // Start each quad from identity, or its translation and rotation would stack on the previous
      // quad's.
      list_.push_back(OpIdentity());
      list_.push_back(OpTranslate(place.x, place.y, place.z));
      list_.push_back(OpRotate(place.angle, true));
      list_.push_back(OpQuad(0));
    }
    ExecuteDrawList(list_, TextureNames().data(), TextureNames().size());
    ++frame_;
    if (frame_ < kBenchWarmupFrames + frames_) return true;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::printf("fps %.1f\n", static_cast<double>(frames_) / seconds);
    std::fflush(stdout);
    return false;
  }

 private:
  long frames_;
  long frame_ = 0;
  DrawList list_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

int main() {
  const char* frames = std::getenv("ZERAFIN_BENCH_FRAMES");
  BenchPanel panel(frames != nullptr ? std::atol(frames) : kBenchDefaultFrames);
  return RunPanelProgram(panel);
}
