#pragma once
// The hand-off in the shared block's last bytes (past kBlockUsableBytes, where the link never
// writes), through which a Linux client and the peer pass requests and replies once the block
// has reached the peer over the socket. Two futex words, one for each way; the socket stays for
// connecting, handing the block over and noticing that either side has gone.
//
//   cookie   the client's connection number, written before the frame that hands the block over
//   served   the peer's answer to it: the hand-off is live for that connection
//   request  sequence number of the latest request (client; the peer waits on it)
//   answered sequence number of the latest answer (peer; the client waits on it)
//   answer   (sequence << 32) | reply, set only ever forwards, so a late answer from a thread
//            serving an old connection never passes for the answer to a newer request
//   client_cpu  the CPU the client sent its latest request from, plus one (0: not known)
//   client_says / peer_says  kSaysWhenAsleep when that side keeps its asleep word below; a side
//            that does not (0) is always woken
//   client_asleep  1 while the client sleeps on `answered`
//   peer_asleep    how many of the peer's threads sleep on `request`
// A wake is a system call of about half a microsecond, on both sides of every exchange; a side
// that is still spinning does not need one. Each side says it is going to sleep before it looks
// at the other's word one last time, and the other says it has written its word before it looks
// whether anyone sleeps (both with full fences): one of the two always sees the other.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "link/request_block.h"

struct HandOff {
  std::atomic<std::uint32_t> cookie;
  std::atomic<std::uint32_t> served;
  std::atomic<std::uint32_t> request;
  std::atomic<std::uint32_t> answered;
  std::atomic<std::uint64_t> answer;
  std::atomic<std::uint32_t> client_cpu;
  std::atomic<std::uint32_t> client_says;
  std::atomic<std::uint32_t> client_asleep;
  std::atomic<std::uint32_t> peer_says;
  std::atomic<std::uint32_t> peer_asleep;
};

inline constexpr std::uint32_t kSaysWhenAsleep = 1;
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              std::atomic<std::uint64_t>::is_always_lock_free);

inline constexpr std::size_t kHandOffOffset = kBlockBytes - 64;
static_assert(kHandOffOffset >= kBlockUsableBytes && kHandOffOffset + sizeof(HandOff) <= kBlockBytes);

inline HandOff* HandOffIn(std::uint8_t* block) {
  return reinterpret_cast<HandOff*>(block + kHandOffOffset);
}

// Whether sequence number a comes after b (numbers wrap).
inline bool SequenceAfter(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(a - b) > 0;
}

// The reply as the hand-off carries it: 32 bits, a wider value saturates (it is never 1, the
// only reply the link takes for success, either way).
inline std::uint64_t PackAnswer(std::uint32_t sequence, std::uint64_t reply) {
  const std::uint32_t low = reply > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(reply);
  return (std::uint64_t{sequence} << 32) | low;
}
inline std::uint32_t AnswerSequence(std::uint64_t answer) {
  return static_cast<std::uint32_t>(answer >> 32);
}
inline std::uint32_t AnswerReply(std::uint64_t answer) {
  return static_cast<std::uint32_t>(answer);
}

// The peer's side of posting an answer: only forwards, then the futex word.
inline void PostAnswer(HandOff& h, std::uint32_t sequence, std::uint64_t reply) {
  const std::uint64_t mine = PackAnswer(sequence, reply);
  std::uint64_t seen = h.answer.load(std::memory_order_relaxed);
  while (!SequenceAfter(AnswerSequence(seen), sequence) && AnswerSequence(seen) != sequence &&
         !h.answer.compare_exchange_weak(seen, mine, std::memory_order_release,
                                         std::memory_order_relaxed)) {
  }
  std::uint32_t word = h.answered.load(std::memory_order_relaxed);
  while (SequenceAfter(sequence, word) &&
         !h.answered.compare_exchange_weak(word, sequence, std::memory_order_release,
                                           std::memory_order_relaxed)) {
  }
}

// A short spin before sleeping on the other side's word, while it pays. Waking a thread whose
// CPU has gone idle costs tens of microseconds (more in a virtual machine, where the wake is an
// interrupt between virtual CPUs), against well under one for a side that is still looking.
// After kMisses waits in a row that the spin did not catch while the other side was awake it
// stays off, and is tried again every kRetryEvery waits, so a side that is busy elsewhere, or
// shares the CPU, costs nothing.
//
// `Cpu` is the platform's (platform/posix/cpu_wait_posix.h), inline so that the spin costs no
// call: `Cpu::Relax()` between looks, `Cpu::Yield()` gives the CPU to any other thread ready on it.
template <typename Cpu>
class SpinWhilePays {
 public:
  static constexpr int kMisses = 8;
  static constexpr unsigned kRetryEvery = 256;

  explicit SpinWhilePays(std::chrono::microseconds limit) : limit_(limit) {}

  // Spins until `ready()` or the limit; whether it came. Without a spin, false at once. A spin
  // that ran out counts as a miss only when `fair`: when the other side was awake, so that only
  // its own work kept it. A side that had to be woken is late by its wake; if such misses
  // counted, two sides that both went to sleep would turn each other's spins off for good.
  template <typename Ready>
  bool Spin(Ready&& ready, bool fair = true) {
    if (misses_ >= kMisses && ++since_ % kRetryEvery != 0) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + limit_;
    do {
      for (int i = 0; i < 16; ++i) {
        if (ready()) {
          misses_ = 0;
          return true;
        }
        Cpu::Relax();
      }
      // The scheduler may have put the other side on this very CPU (it tends to wake a thread
      // where its waker runs): give it the CPU, or the spin only keeps it from answering. With
      // nothing else to run here this returns at once.
      Cpu::Yield();
    } while (Clock::now() < until);
    if (fair) ++misses_;
    return false;
  }

 private:
  std::chrono::microseconds limit_;
  int misses_ = 0;
  unsigned since_ = 0;
};
