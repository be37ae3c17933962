#include "glpanel/frame_pacer.h"

#include <utility>

FramePacer::FramePacer(Clock now_us, Pause pause_us)
    : now_us_(std::move(now_us)), pause_us_(std::move(pause_us)) {}

void FramePacer::SetRefreshHz(int hz) {
  // Displays run between 24 and a few hundred Hz; anything else is not a measurement.
  refresh_hz_ = hz >= 20 && hz <= 1000 ? hz : kUnknownRefreshFallbackHz;
}

std::int64_t FramePacer::FrameIntervalUs(bool hidden) const {
  if (hidden) return 1000000 / kHiddenFramesPerSecond;
  // A positive cap wins over the refresh rate; whole division makes 60 Hz 16666 us.
  return 1000000 / (max_fps_ > 0 ? max_fps_ : refresh_hz_);
}

void FramePacer::FrameDone(bool hidden) {
  if (!enabled) return;
  std::int64_t now = now_us_();
  if (primed_) {
    const std::int64_t interval = FrameIntervalUs(hidden);
    const std::int64_t due = last_us_ + interval;
    if (now < due) {
      pause_us_(due - now);
      now = now_us_();
      // A pause that ends late (a loaded machine, the timer's slack) does not push the frames
      // after it back: they stay on the frame clock's grid, unless a whole frame was lost.
      if (now < due + interval) now = due;
    }
  }
  primed_ = true;
  last_us_ = now;
}
