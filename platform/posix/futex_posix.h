#pragma once
// Waiting on and waking a 32-bit word in memory shared between processes (Linux futexes).

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

// Waits while `word` holds `expected`, at most timeout_us; returns early on a wake, a change or
// a signal. The caller looks at the word again either way.
inline void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, long timeout_us) {
  timespec t{static_cast<time_t>(timeout_us / 1000000), (timeout_us % 1000000) * 1000};
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, &t, nullptr, 0);
}

inline void FutexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
