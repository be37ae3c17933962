#pragma once
// Frame pacing for the panels' draw loop: no pass starts before the frame clock says the next
// frame is due. With a driver that holds the buffer swap to the display's refresh (vsync) the
// swap has already taken that time and the pacer waits next to nothing; without one it caps the
// loop at the refresh rate. A minimised or hidden window draws a few frames a second.

#include <cstdint>
#include <functional>

inline constexpr int kUnknownRefreshFallbackHz = 60;
inline constexpr int kHiddenFramesPerSecond = 4;

class FramePacer {
 public:
  // Microseconds of a clock that only moves forward, and a pause of that many microseconds.
  using Clock = std::function<std::int64_t()>;
  using Pause = std::function<void(std::int64_t us)>;

  FramePacer(Clock now_us, Pause pause_us);

  // false: no pacing at all (benchmarks measure the loop flat out).
  bool enabled = true;

  // The display's refresh rate as the system reports it; 0 or 1 (the system's "default") and
  // nonsense count as unknown, which paces at 60 Hz.
  void SetRefreshHz(int hz);
  int RefreshHz() const { return refresh_hz_; }

  // A frame rate to keep to in place of the display's refresh (0: the refresh).
  void SetMaxFps(int fps) { max_fps_ = fps > 0 ? fps : 0; }

  // The shortest time from one frame to the next, shown or hidden.
  std::int64_t FrameIntervalUs(bool hidden) const;

  // After a frame: waits until the next one is due, a frame's time after the previous one was
  // due (a pause that ends late costs the next frame nothing), or after the frame's end when it
  // took longer than that.
  void FrameDone(bool hidden);

 private:
  Clock now_us_;
  Pause pause_us_;
  int refresh_hz_ = kUnknownRefreshFallbackHz;
  int max_fps_ = 0;
  bool primed_ = false;
  std::int64_t last_us_ = 0;
};
