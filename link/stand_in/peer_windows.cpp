/*
 * Records are only ever appended, so an index, and the handle computed from it, stays good for the
 * life of the table.
 */
#include "link/stand_in/peer_windows.h"

OsHandle PeerWindows::Handle(const std::string& window_class) {
  std::size_t index = 0;
  while (index < windows_.size() && windows_[index].window_class != window_class) ++index;
  if (index == windows_.size()) {
    // Growing the vector may move the records: a pointer from an earlier Find must not be used
    // after this.
    windows_.emplace_back();
    windows_.back().window_class = window_class;
  }
  return HandleOf(index);
}

bool PeerWindows::Knows(const std::string& window_class) const {
  for (const PeerConnection& w : windows_) {
    if (w.window_class == window_class) return true;
  }
  return false;
}

PeerConnection* PeerWindows::Find(OsHandle handle) {
  // 0x10018 is index 2; 0x10012 lies between two handles and is refused.
  if (handle < kFirstWindowHandle || (handle - kFirstWindowHandle) % kWindowHandleStep != 0) {
    return nullptr;
  }
  const std::size_t index = (handle - kFirstWindowHandle) / kWindowHandleStep;
  return index < windows_.size() ? &windows_[index] : nullptr;
}

std::string PeerWindows::FailureReason() const {
  std::string reason;
  for (const PeerConnection& w : windows_) {
    if (!w.failure.empty() && (reason.empty() || w.failure_telling)) reason = w.failure;
  }
  return reason;
}
