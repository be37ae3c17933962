#include "link/link_session.h"

LinkSession::LinkSession(SimLink& link) : link_(link) {
  link_.SetObserver(this);
}

LinkSession::~LinkSession() { link_.SetObserver(nullptr); }

bool LinkSession::Open() {
  ++open_attempts_;
  opening_ = true;
  LinkResult result = kLinkOkay;
  const bool opened = link_.LinkOpen(0, result);
  opening_ = false;
  last_open_result_ = opened ? kLinkOkay : result;
  if (opened) {
    open_log_.Opened();
  } else {
    open_log_.OpenFailed(result, link_.Os());
  }
  last_attempt_end_ms_ = link_.Os().TickCount();
  pass_failed_ = false;
  return opened;
}

bool LinkSession::Start() {
  link_.LinkReset();
  return Open();
}

bool LinkSession::TryReopen() {
  if (Up()) return true;
  if (link_.Os().TickCount() - last_attempt_end_ms_ < kReopenIntervalMs) return false;
  return Open();
}

bool LinkSession::BeginPass() {
  pass_failed_ = false;
  return TryReopen();
}

void LinkSession::End() { link_.LinkClose(); }

bool LinkSession::KeepRetrying(std::uint32_t last_error) {
  // A send that waited out its time-out, or found no window to send to, meets the same peer
  // again on a retry: give up and let the reopen find the peer when it is back.
  if (last_error == 0 || last_error == kErrorTimeout || last_error == kErrorInvalidWindowHandle) {
    return false;
  }
  return link_.Os().PeerWindowExists(link_.State().PeerWindow);
}

void LinkSession::ExchangeFinished(bool ok, LinkResult result) {
  if (ok) return;
  pass_failed_ = true;
  if (result != kLinkTimedOut && result != kLinkSendFailed) return;
  // The peer is gone or hung. During an open the open itself closes the link.
  ++peer_losses_;
  last_attempt_end_ms_ = link_.Os().TickCount();
  if (opening_) return;
  // Said where the user (and a test) can see it: the display went to no-data for a lost peer.
  if (link_.IsOpen()) open_log_.Lost(result);
  link_.LinkClose();
}
