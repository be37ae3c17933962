#pragma once
// Whether a live feed is live: it is from the first good packet on, and stops being so once no
// good packet has come for `silence_s` (1 s); the next good packet makes it live again. Each
// change is reported once, so that standard error says when a feed starts, stops and comes back,
// however long it stays in either state. Pure: the caller passes the time.

#include <cstdio>
#include <string>

class FeedFreshness {
 public:
  enum class Change { kNone, kSending, kSilent };

  explicit FeedFreshness(double silence_s = 1.0) : silence_s_(silence_s) {}

  // A good packet came at now_s.
  void Heard(double now_s) {
    heard_ = true;
    last_s_ = now_s;
  }

  // What changed since the last call, as of now_s: kSending once the first packet after the
  // start or after a silence has come, kSilent once silence_s has passed without one.
  Change Check(double now_s) {
    const bool live = heard_ && now_s - last_s_ < silence_s_;
    if (live == live_) return Change::kNone;
    live_ = live;
    return live ? Change::kSending : Change::kSilent;
  }

  // As of the last Check.
  bool Live() const { return live_; }
  double silence_s() const { return silence_s_; }

 private:
  double silence_s_;
  bool heard_ = false;
  bool live_ = false;
  double last_s_ = 0;
};

// The lines that report the changes, for a feed from `simulator` ("X-Plane").
inline std::string FeedChangeMessage(FeedFreshness::Change change, const std::string& simulator,
                                     double silence_s) {
  if (change == FeedFreshness::Change::kSending) return simulator + " is sending";
  if (change == FeedFreshness::Change::kNone) return "";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", silence_s);
  return "no packets from " + simulator + " for " + seconds + " s";
}
