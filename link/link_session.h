#pragma once
// The session policy every display shares: keeps the link open across a simulator that starts
// late, goes away, restarts or stalls.
//
// - While the link is not open, LinkOpen is tried again about once a second (BeginPass).
// - Once an exchange fails for want of a peer (its sends failed or timed out), the link is
//   closed at once, so the rest of the pass or tick fails without another exchange, and the
//   display shows that it has no data until the link is up again. A reply that only reports a
//   bad request is not such a failure: the link stays open.
// - A send that timed out, or whose peer window is gone, is not retried: one stalled send is
//   the longest the window waits.
// With a healthy peer none of this shows: the same exchanges, in the same order.

#include <cstdint>

#include "link/link_open_log.h"
#include "link/sim_link.h"

class LinkSession final : private LinkObserver {
 public:
  inline static constexpr std::uint64_t kReopenIntervalMs = 1000;

  // Times the cadence with the link's own clock.
  explicit LinkSession(SimLink& link);
  ~LinkSession() override;
  LinkSession(const LinkSession&) = delete;
  LinkSession& operator=(const LinkSession&) = delete;

  // The first open at startup: LinkReset, then LinkOpen for any simulator. True when open.
  bool Start();
  // Where a pass or tick begins: while the link is down and a second has gone by since the
  // last attempt ended, opens it again. True when the link is open for this pass.
  bool BeginPass();
  // Tries to open again now if the link is down and the interval has passed (no pass begun).
  bool TryReopen();
  // The link is open.
  bool Up() const { return link_.IsOpen(); }
  // The link is open and no exchange has failed since BeginPass.
  bool PassHasData() const { return Up() && !pass_failed_; }
  // Closes the link for good (the program ends).
  void End();

  // What happened, for callers that report it and for tests.
  int OpenAttempts() const { return open_attempts_; }
  // Exchanges that failed for want of a peer (during opens, too).
  int PeerLosses() const { return peer_losses_; }
  // The result of the last open that failed (kLinkOkay after one that succeeded).
  LinkResult LastOpenResult() const { return last_open_result_; }

  SimLink& Link() { return link_; }

 private:
  bool Open();
  bool KeepRetrying(std::uint32_t last_error) override;
  void ExchangeFinished(bool ok, LinkResult result) override;

  SimLink& link_;
  bool opening_ = false;
  bool pass_failed_ = false;
  std::uint64_t last_attempt_end_ms_ = 0;
  int open_attempts_ = 0;
  int peer_losses_ = 0;
  LinkResult last_open_result_ = kLinkOkay;
  LinkOpenLog open_log_;  // why an open failed, once per reason, on standard error
};
