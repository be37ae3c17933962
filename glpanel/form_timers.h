#pragma once
// Timer1 of each loaded form, for backends without native window timers: ticks are handed out
// only when the event pump asks, at most one pending tick per timer (a late pump gets one tick,
// not a burst), and no interval is shorter than the system's minimum of 10 ms.

#include <cstdint>
#include <vector>

#include "glpanel/gl_platform.h"

inline constexpr std::uint32_t kMinTimerIntervalMs = 10;

class FormTimers {
 public:
  // Starts (or restarts) the form's timer; an interval of 0 leaves it stopped.
  void Start(GlHandle form, std::uint32_t interval_ms, std::uint64_t now_ms);
  void Stop(GlHandle form);
  // The forms whose tick is due at now_ms, in the order their timers were started; each due
  // timer's next tick is one interval from now.
  std::vector<GlHandle> TakeDue(std::uint64_t now_ms);

 private:
  struct Entry {
    GlHandle form;
    std::uint32_t interval_ms;
    std::uint64_t due_ms;
  };
  std::vector<Entry> timers_;
};
