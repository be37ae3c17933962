#pragma once
// SimLink: the client of the simulator interface's shared-memory request protocol.
//
// A process has one link (ProcessLink()); the free functions LinkOpen, LinkRead, ... act on it.
// Tests make their own SimLink over a fake LinkOs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/link_os.h"
#include "link/request_block.h"

using LinkResult = std::uint32_t;

// Result codes; ResultMessages[code] is the text of each.
enum : LinkResult {
  kLinkOkay = 0,
  kLinkAlreadyOpen = 1,
  kLinkNoPeer = 2,
  kLinkNoMessage = 3,
  kLinkNoAtom = 4,
  kLinkNoMapping = 5,
  kLinkNoView = 6,
  kLinkWrongVersion = 7,
  kLinkWrongSimulator = 8,
  kLinkNotOpen = 9,
  kLinkNothingQueued = 10,
  kLinkTimedOut = 11,
  kLinkSendFailed = 12,
  kLinkBadData = 13,
  kLinkNoServerSim = 14,
  kLinkFull = 15,
};
inline constexpr int kLinkResultCount = 16;
extern const char* const ResultMessages[kLinkResultCount];

inline constexpr int kSimulatorCount = 9;
extern const char* const SimulatorNames[kSimulatorCount];

// How often and how long the link tries.
inline constexpr std::uint32_t kSendTimeoutMs = 2000;
inline constexpr int kSendAttempts = 11;
inline constexpr std::uint32_t kRetryPauseMs = 100;
inline constexpr int kHandshakePasses = 5;
inline constexpr std::uint32_t kHandshakePauseMs = 100;

struct LinkState {
  OsHandle PeerWindow = 0;
  std::uint32_t MessageId = 0;
  std::int32_t Atom = 0;  // the 16-bit atom widened with its sign
  OsHandle Mapping = 0;
  std::uint8_t* View = nullptr;  // non-null exactly while the link is open
  std::uint8_t* Next = nullptr;  // where the next record goes; == View when nothing is queued
};

// The client's own copy of a queued record header.
struct QueuedRecord {
  std::uint32_t Id;
  std::uint32_t Offset;
  std::uint32_t Count;
  void* Destination;  // reads only
};

// What a session policy is told and asked while the link exchanges. Without one the link
// keeps its own rules alone: every send retried, nothing told.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // A send of the exchange failed with this last error: true lets the link retry it.
  virtual bool KeepRetrying(std::uint32_t last_error) = 0;
  // The exchange has ended (the link is in its state afterwards): success, or its result code.
  virtual void ExchangeFinished(bool ok, LinkResult result) = 0;
};

class SimLink {
 public:
  explicit SimLink(LinkOs& os);
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  void LinkReset();
  bool LinkOpen(std::int32_t requested_simulator, LinkResult& result);
  void LinkClose();
  bool LinkRead(std::uint32_t offset, std::uint32_t count, void* destination, LinkResult& result);
  bool LinkWrite(std::uint32_t offset, std::uint32_t count, const void* source, LinkResult& result);
  bool LinkProcess(LinkResult& result);

  // nullptr detaches; the observer must outlive its attachment.
  void SetObserver(LinkObserver* observer) { observer_ = observer; }
  LinkOs& Os() const { return os_; }

  const LinkState& State() const { return state_; }
  bool IsOpen() const { return state_.View != nullptr; }
  const std::vector<QueuedRecord>& QueueList() const { return queue_; }
  std::int32_t InterfaceVersion() const { return interface_version_; }
  // After a successful open: the simulator code (low 16 bits only).
  std::uint32_t SimulatorVersion() const { return simulator_version_; }

 private:
  // Whether a record of this size may be queued now; `result` says why not.
  bool CanQueue(std::uint32_t header_bytes, std::uint32_t count, LinkResult& result) const;
  void EndExchange();
  bool Exchange(LinkResult& result);

  LinkOs& os_;
  LinkObserver* observer_ = nullptr;
  LinkState state_;
  std::vector<QueuedRecord> queue_;
  std::int32_t interface_version_ = 0;
  std::uint32_t simulator_version_ = 0;
  std::uint16_t handshake_word_ = 0;  // HandshakeWord: written in every pass, always 0
};

// The one link of this process, over the platform's backend.
SimLink& ProcessLink();

inline void LinkReset() { ProcessLink().LinkReset(); }
inline bool LinkOpen(std::int32_t requested_simulator, LinkResult& result) {
  return ProcessLink().LinkOpen(requested_simulator, result);
}
inline void LinkClose() { ProcessLink().LinkClose(); }
inline bool LinkRead(std::uint32_t offset, std::uint32_t count, void* destination,
                     LinkResult& result) {
  return ProcessLink().LinkRead(offset, count, destination, result);
}
inline bool LinkWrite(std::uint32_t offset, std::uint32_t count, const void* source,
                      LinkResult& result) {
  return ProcessLink().LinkWrite(offset, count, source, result);
}
inline bool LinkProcess(LinkResult& result) { return ProcessLink().LinkProcess(result); }
