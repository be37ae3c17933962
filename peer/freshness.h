#pragma once
// When values count as live: the feed (a network server, a simulator's data stream) has shown
// within kFreshFor that what we hold is current. Older values are answered as no data, whatever
// the connection's state. One rule for every feed of zerafinSIM.

#include <atomic>
#include <chrono>
#include <limits>

inline constexpr std::chrono::milliseconds kFreshFor{1000};

class Freshness {
 public:
  using Clock = std::chrono::steady_clock;
  // A sign that the values are current (an update, a heartbeat).
  void Touch(Clock::time_point now = Clock::now()) { last_.store(now.time_since_epoch().count()); }
  void Forget() { last_.store(kNever); }
  bool Fresh(Clock::time_point now = Clock::now()) const {
    const auto last = last_.load();
    return last != kNever && now.time_since_epoch().count() - last <=
                                 std::chrono::duration_cast<Clock::duration>(kFreshFor).count();
  }

 private:
  static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::min();
  std::atomic<Clock::rep> last_{kNever};
};
