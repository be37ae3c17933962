/*
 * Keeps at most one entry per form, with its next due time, and measures it against the time the
 * caller passes in.
 */
#include "glpanel/form_timers.h"

#include <algorithm>

void FormTimers::Start(GlHandle form, std::uint32_t interval_ms, std::uint64_t now_ms) {
  Stop(form);
  if (interval_ms == 0) return;
  interval_ms = std::max(interval_ms, kMinTimerIntervalMs);
  timers_.push_back({form, interval_ms, now_ms + interval_ms});
}

void FormTimers::Stop(GlHandle form) {
  std::erase_if(timers_, [form](const Entry& e) { return e.form == form; });
}

std::vector<GlHandle> FormTimers::TakeDue(std::uint64_t now_ms) {
  std::vector<GlHandle> due;
  for (Entry& e : timers_) {
    if (now_ms >= e.due_ms) {
      due.push_back(e.form);
      // Counted from now_ms: a 10 ms timer due at 110 and polled at 157 is next due at 167.
      e.due_ms = now_ms + e.interval_ms;
    }
  }
  return due;
}
