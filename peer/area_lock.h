#pragma once
// A sequence lock over the data area: writers (the value source publishing what changed, a
// client's write records, a command) take turns on a mutex and bump the sequence around their
// change; readers never take a lock and never wait for each other: they copy what they need and
// copy again when a write ran meanwhile. The area's bytes are relaxed atomics (DataArea), so the
// copies race with nothing.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class AreaSeqLock {
 public:
  // Runs `read` until one run saw no write; `read` only copies out and may run more than once.
  template <typename F>
  void Read(F&& read) const {
    for (int tries = 0;; ++tries) {
      const std::uint64_t before = sequence_.load(std::memory_order_acquire);
      if ((before & 1) == 0) {
        read();
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) return;
      }
      // A writer preempted in the middle of its change: let it run.
      if (tries >= 64) std::this_thread::yield();
    }
  }

  // Runs `write` as the only writer and returns what it returns.
  template <typename F>
  decltype(auto) Write(F&& write) {
    std::lock_guard<std::mutex> lock(writer_);
    const std::uint64_t before = sequence_.load(std::memory_order_relaxed);
    sequence_.store(before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    struct Done {
      std::atomic<std::uint64_t>& sequence;
      std::uint64_t value;
      ~Done() { sequence.store(value, std::memory_order_release); }
    } done{sequence_, before + 2};
    return write();
  }

  // How many writes have finished (for tests).
  std::uint64_t Writes() const { return sequence_.load(std::memory_order_acquire) / 2; }

 private:
  std::atomic<std::uint64_t> sequence_{0};
  std::mutex writer_;
};
