#pragma once
// The peer windows of the stand-in: one record per window class the process has looked up,
// each with its connection to the peer serving that class, under a handle that stays the same
// across reconnects.
//
// Handles look like Windows window handles: the record at index i is 0x10010 + 4 * i. They are
// never 0 (no window), always above 0xFFFF, so no atom or registered message number
// (0xC000-0xFFFF) or small count passed by mistake is taken for a window, and multiples of 4 as
// real handles are; anything else is no window.

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_os.h"

inline constexpr OsHandle kFirstWindowHandle = 0x10010;
inline constexpr OsHandle kWindowHandleStep = 4;

struct PeerConnection {
  std::string window_class;
  int fd = -1;                        // the socket to the peer, -1 while not connected
  std::uint64_t sent_block = 0;       // serial of the block this connection has received
  std::uint32_t send_timeout_ms = 0;  // what the socket's time-outs are set to now
  std::uint32_t receive_timeout_ms = 0;
  std::string failure;           // why the last connect failed, empty after one that worked
  bool failure_telling = false;  // more than "nothing serves the link here"
  std::uint32_t cookie = 0;      // this connection's number in the blocks' hand-off (Linux)
};

class PeerWindows {
 public:
  // The record of the class, made when it is first asked for; its handle.
  OsHandle Handle(const std::string& window_class);
  bool Knows(const std::string& window_class) const;
  // The record behind a handle, or null for a handle that is not one of ours.
  PeerConnection* Find(OsHandle handle);
  // Why no peer was found: the failure of the last class that says more than that nothing
  // serves the link, else of the last class that failed; empty when none did.
  std::string FailureReason() const;

  static OsHandle HandleOf(std::size_t index) {
    return kFirstWindowHandle + index * kWindowHandleStep;
  }

 private:
  std::vector<PeerConnection> windows_;
};
