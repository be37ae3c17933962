#include "glpanel/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A loop over a virtual clock: each frame costs `work_us` of drawing (or of a swap held to
// vsync), then the pacer waits.
struct Loop {
  std::int64_t now = 1000;
  std::int64_t oversleep_us = 0;  // how late each pause ends
  std::vector<std::int64_t> pauses;
  FramePacer pacer{[this] { return now; },
                   [this](std::int64_t us) {
                     pauses.push_back(us);
                     now += us + oversleep_us;
                   }};
  // Frames per second over `frames` frames.
  double Run(int frames, std::int64_t work_us, bool hidden = false) {
    pacer.FrameDone(hidden);
    const std::int64_t start = now;
    for (int i = 0; i < frames; ++i) {
      now += work_us;
      pacer.FrameDone(hidden);
    }
    return frames * 1e6 / static_cast<double>(now - start);
  }
};

TEST(FramePacer, CapsAtTheRefreshRateAndWaitsNothingWhenTheSwapAlreadyDid) {
  const struct {
    int reported_hz;
    std::int64_t work_us;
    double fps;
  } cases[] = {
      {60, 1000, 60},       // a fast machine without vsync: held to 60
      {144, 1000, 144},     // the display's own rate, not an assumed one
      {0, 1000, 60},        // unknown: 60
      {1, 1000, 60},        // Windows' "hardware default"
      {60, 16667, 60},      // vsync honoured: the swap took the frame's time
      {60, 40000, 25},      // slower than the display: never slowed further
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported_hz);
    SCOPED_TRACE(c.work_us);
    Loop loop;
    loop.pacer.SetRefreshHz(c.reported_hz);
    EXPECT_NEAR(loop.Run(120, c.work_us), c.fps, c.fps * 0.01);
    if (c.work_us >= 16667) {
      EXPECT_TRUE(loop.pauses.empty());
    }
  }
}

// Pauses that end late (a busy machine wakes the loop a little after it asked) keep the rate:
// the next frame is due a frame after this one was due, not after the pause ended.
TEST(FramePacer, APauseThatEndsLateCostsTheRateNothing) {
  for (std::int64_t late : {300, 2000, 8000}) {
    SCOPED_TRACE(late);
    Loop loop;
    loop.oversleep_us = late;
    EXPECT_NEAR(loop.Run(600, 1000), 60, 0.1);
  }
  // Later than a whole frame: no burst to catch up, the frames are timed anew.
  Loop slow;
  slow.oversleep_us = 30000;
  EXPECT_LT(slow.Run(60, 1000), 30);
}

TEST(FramePacer, HiddenDrawsFourFramesASecondAndDisabledNeverWaits) {
  Loop loop;
  EXPECT_NEAR(loop.Run(20, 1000, true), 4, 0.01);
  // Shown again: back to the refresh rate at once.
  EXPECT_NEAR(loop.Run(60, 1000, false), 60, 0.6);

  Loop flat;
  flat.pacer.enabled = false;
  EXPECT_NEAR(flat.Run(100, 1000), 1000, 1);
  EXPECT_TRUE(flat.pauses.empty());
}

}  // namespace
