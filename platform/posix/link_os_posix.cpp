// The link's OS services on Linux: peers are Unix sockets in the per-user runtime directory,
// the shared block is an anonymous sealed memory file whose descriptor travels to the peer over
// the socket, and a timed send is one request frame and one reply frame with a deadline. Once
// the peer has the block and has taken up the hand-off in its last bytes, requests and replies
// pass through two futex words there instead; the socket stays for connecting, handing blocks
// over and noticing that the peer has gone.
//
// What Windows would keep (atoms, mappings, window handles) is kept by the stand-in's tables;
// each call here does what its OS calls do and notes the result in them.
//
// Implements: link/link_os.h for Linux: finding a peer (connecting to its socket), the peer's
//   last failure as a reason, blocks as memory files and their views, timed sends (a frame each
//   way, or the hand-off once live), the process id, pauses and a millisecond clock.
// Emulates: the Windows services the link is written against: registered messages, global
//   atoms, named file mappings (names stay in this process; the peer gets the descriptor),
//   window handles, SendMessageTimeout's time-out and its last errors.
// Leaves out: a peer in another user's session (the runtime folder is per user), mapping names
//   that other processes could open, messages other than the link's.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "link/link_os.h"
#include "link/stand_in/atom_table.h"
#include "link/stand_in/frames.h"
#include "link/stand_in/hand_off.h"
#include "link/stand_in/mapping_registry.h"
#include "link/stand_in/names.h"
#include "link/stand_in/peer_windows.h"
#include "platform/posix/cpu_wait_posix.h"
#include "platform/posix/frame_socket_posix.h"
#include "platform/posix/futex_posix.h"
#include "platform/posix/runtime_dir_posix.h"

namespace {

// A live peer's socket takes a connection at once, whether or not the peer gets round to it;
// only a peer hung long enough to fill its queue makes connect wait, and that wait adds to the
// send's own time-out in a window that must not freeze.
constexpr std::uint32_t kConnectTimeoutMs = 250;
// While waiting on the hand-off, how often the socket is looked at for the peer's hang-up.
constexpr long kSocketLookUs = 20000;
// The spin before sleeping on the answer: long enough to cover the wake of a peer thread that
// had gone to sleep, so that the answer does not also have to wake us.
constexpr auto kAnswerSpin = std::chrono::microseconds(100);

thread_local std::uint32_t last_error = 0;

bool Fail(std::uint32_t error) {
  last_error = error;
  return false;
}

class LinkOsPosix final : public LinkOs {
 public:
  OsHandle FindPeerWindow(const char* window_class) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (window_class == nullptr) return 0;
    if (!windows_.Knows(window_class)) {
      std::string path, error;
      // Refuse odd class names before they become a remembered window.
      if (!PeerSocketPath("/", window_class, path, error)) return 0;
    }
    const OsHandle handle = windows_.Handle(window_class);
    PeerConnection& w = *windows_.Find(handle);
    if (w.fd >= 0 && !Alive(w.fd)) Drop(w);
    if (w.fd < 0 && !Connect(w, kConnectTimeoutMs)) return 0;
    return handle;
  }

  std::string PeerFailureReason() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.FailureReason();
  }

  std::uint32_t RegisterMessage(const char* name) override {
    const std::uint32_t number = RegisteredMessageNumber(name);
    last_error = number == 0 ? kErrorInvalidParameter : 0;
    return number;
  }

  std::uint16_t AddAtom(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return atoms_.Add(name, last_error);
  }

  void DeleteAtom(std::uint16_t atom) override {
    std::lock_guard<std::mutex> lock(mutex_);
    atoms_.Delete(atom);
  }

  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == nullptr || name[0] == '\0' || bytes == 0) {
      last_error = kErrorInvalidParameter;
      return 0;
    }
    // A mapping of this name still open in this process: hand out another handle to it.
    if (const MappingRecord* open = mappings_.OpenNamed(name)) {
      const int fd = fcntl(open->fd, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) {
        last_error = kErrorNotEnoughMemory;
        return 0;
      }
      last_error = kErrorAlreadyExists;
      return mappings_.AddHandleTo(*open, fd);
    }
    // An anonymous block: no name anyone could guess, take or leave behind. The peer gets the
    // descriptor; sealed against shrinking, so neither side can pull pages from under the other.
    const int fd = memfd_create("zerafin-block", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
      last_error = kErrorNotEnoughMemory;
      return 0;
    }
    if (ftruncate(fd, bytes) != 0 ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
      close(fd);
      last_error = kErrorNotEnoughMemory;
      return 0;
    }
    last_error = 0;
    return mappings_.AddBlock(name, fd, bytes);
  }

  std::uint8_t* MapView(OsHandle mapping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const MappingRecord* m = mappings_.Find(mapping);
    if (m == nullptr) {
      last_error = kErrorInvalidParameter;
      return nullptr;
    }
    void* p = mmap(nullptr, m->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd, 0);
    if (p == MAP_FAILED) {
      last_error = kErrorNotEnoughMemory;
      return nullptr;
    }
    mappings_.AddView(static_cast<std::uint8_t*>(p), m->bytes);
    last_error = 0;
    return static_cast<std::uint8_t*>(p);
  }

  void UnmapView(std::uint8_t* view) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto bytes = mappings_.RemoveView(view)) munmap(view, *bytes);
  }

  void CloseMapping(OsHandle mapping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto record = mappings_.Remove(mapping)) {
      close(record->fd);
      const MappingRecord* still = mappings_.BlockNamed(record->name);
      const auto tail = hand_offs_.find(record->serial);
      if (tail != hand_offs_.end() && (still == nullptr || still->serial != record->serial)) {
        munmap(tail->second, kBlockBytes);
        hand_offs_.erase(tail);
      }
    }
  }

  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    PeerConnection* w = windows_.Find(window);
    if (w == nullptr) return Fail(kErrorInvalidWindowHandle);
    // A peer that went away is looked up again by its class, so a restarted one is found.
    if (w->fd < 0 && !Connect(*w, std::min(timeout_ms, kConnectTimeoutMs))) {
      return Fail(kErrorInvalidWindowHandle);
    }

    // The peer finds the block by the atom's name, as a Windows peer would.
    const std::string* name = atoms_.Name(static_cast<std::uint16_t>(wparam));
    const MappingRecord* block = name != nullptr ? mappings_.BlockNamed(*name) : nullptr;
    const bool pass_block = block != nullptr && w->sent_block != block->serial;
    HandOff* hand_off = nullptr;
    if (block != nullptr && message == link_message_ && block->bytes >= kBlockBytes) {
      hand_off = HandOffOf(*block);
    }
    if (hand_off != nullptr && !pass_block &&
        hand_off->served.load(std::memory_order_acquire) == w->cookie) {
      return HandOffExchange(*w, *hand_off, deadline, reply);
    }
    // Asks the peer to take up the hand-off for this connection along with the block.
    if (hand_off != nullptr && pass_block) {
      // Whether the peer keeps its asleep word is for the peer taking the hand-off up to say.
      hand_off->peer_says.store(0, std::memory_order_relaxed);
      hand_off->client_says.store(kSaysWhenAsleep, std::memory_order_relaxed);
      hand_off->cookie.store(w->cookie, std::memory_order_release);
    }
    const RequestFrame request = MakeRequestFrame(++sequence_, message, wparam, lparam,
                                                  name != nullptr ? *name : "", pass_block);

    if (timeout_ms != w->send_timeout_ms) {
      SetSocketTimeout(w->fd, SO_SNDTIMEO, timeout_ms);
      w->send_timeout_ms = timeout_ms;
    }
    const FrameIo sent = SendFrame(w->fd, &request, sizeof request, pass_block ? block->fd : -1);
    if (sent != FrameIo::kDone) {
      Drop(*w);
      return Fail(sent == FrameIo::kTimedOut ? kErrorTimeout : kErrorInvalidWindowHandle);
    }
    if (pass_block) w->sent_block = block->serial;

    ReplyFrame answer{};
    if (!ReceiveReply(*w, request.sequence, timeout_ms, deadline, answer)) return false;
    if (reply != nullptr) *reply = static_cast<std::uintptr_t>(answer.reply);
    last_error = 0;
    return true;
  }

  std::uint32_t LastError() override { return last_error; }
  std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(getpid()); }

  void Pause(std::uint32_t ms) override {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  std::uint64_t TickCount() override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The hand-off of a block, from a view of the block of our own; null when it cannot be mapped.
  HandOff* HandOffOf(const MappingRecord& block) {
    auto it = hand_offs_.find(block.serial);
    if (it == hand_offs_.end()) {
      void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, block.fd, 0);
      if (p == MAP_FAILED) return nullptr;
      it = hand_offs_.emplace(block.serial, static_cast<std::uint8_t*>(p)).first;
    }
    return HandOffIn(it->second);
  }

  // One request and its reply through the hand-off, with the same time-out and last errors as
  // over the socket: kErrorTimeout when no answer came in time, kErrorInvalidWindowHandle when
  // the peer hung up meanwhile; either way the connection is dropped, as there.
  bool HandOffExchange(PeerConnection& w, HandOff& h, Clock::time_point deadline,
                       std::uintptr_t* reply) {
    const std::uint32_t sequence = ++sequence_;
    const int cpu = sched_getcpu();
    h.client_cpu.store(cpu < 0 ? 0 : static_cast<std::uint32_t>(cpu) + 1, std::memory_order_relaxed);
    h.request.store(sequence, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const bool peer_says = h.peer_says.load(std::memory_order_relaxed) == kSaysWhenAsleep;
    const bool peer_asleep = peer_says && h.peer_asleep.load(std::memory_order_relaxed) != 0;
    if (!peer_says || peer_asleep) FutexWake(h.request);
    const auto answered = [&] {
      const std::uint64_t a = h.answer.load(std::memory_order_acquire);
      if (AnswerSequence(a) != sequence) return false;
      if (reply != nullptr) *reply = AnswerReply(a);
      return true;
    };
    if (spin_.Spin(answered, !peer_asleep)) {
      last_error = 0;
      return true;
    }
    for (;;) {
      const std::uint32_t word = h.answered.load(std::memory_order_acquire);
      if (answered()) break;
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        Drop(w);
        return Fail(kErrorTimeout);
      }
      h.client_asleep.store(1, std::memory_order_seq_cst);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (!answered()) FutexWait(h.answered, word, std::min<long>(left, kSocketLookUs));
      h.client_asleep.store(0, std::memory_order_relaxed);
      if (answered()) break;
      if (!Alive(w.fd)) {
        Drop(w);
        return Fail(kErrorInvalidWindowHandle);
      }
    }
    last_error = 0;
    return true;
  }

  // A connection on which the peer has hung up or sent something unasked for is useless.
  static bool Alive(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0;
  }

  static void Drop(PeerConnection& w) {
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    w.sent_block = 0;
    w.send_timeout_ms = 0;
    w.receive_timeout_ms = 0;
    w.cookie = 0;
  }

  // Connects to the class's socket; a peer too busy to accept holds us at most timeout_ms.
  static bool Connect(PeerConnection& w, std::uint32_t timeout_ms) {
    std::string dir, path, error;
    auto failed = [&w](std::string why, bool telling = true) {
      w.failure = std::move(why);
      w.failure_telling = telling;
      return false;
    };
    if (!PeerRuntimeDir(dir, error) || !PeerSocketPath(dir, w.window_class.c_str(), path, error)) {
      return failed("the link's folder is refused: " + error);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failed(std::string("socket: ") + std::strerror(errno));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    SetSocketTimeout(fd, SO_SNDTIMEO, timeout_ms);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const int e = errno;
      close(fd);
      if (e == ENOENT) return failed("no peer found: nothing serves the link in " + dir, false);
      if (e == ECONNREFUSED) return failed("no peer found: nobody listens on " + path, false);
      return failed("cannot connect to " + path + ": " + std::strerror(e));
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      close(fd);
      return failed("the peer on " + path + " runs as user " + std::to_string(cred.uid) +
                    ", not as this user (" + std::to_string(geteuid()) + ")");
    }
    static std::uint32_t connections = 0;
    if (++connections == 0) ++connections;  // 0 means "no hand-off"
    w.cookie = connections;
    w.failure.clear();
    w.fd = fd;
    w.sent_block = 0;
    w.send_timeout_ms = timeout_ms;
    w.receive_timeout_ms = 0;
    return true;
  }

  // Reads replies until the one to this request; late answers to earlier ones are passed over.
  static bool ReceiveReply(PeerConnection& w, std::uint32_t sequence, std::uint32_t timeout_ms,
                           Clock::time_point deadline, ReplyFrame& frame) {
    const auto set_wait = [&](std::size_t filled) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 && filled == 0) return false;
      const std::uint32_t ms = ReplyWaitMs(left, timeout_ms);
      if (ms != w.receive_timeout_ms) {
        SetSocketTimeout(w.fd, SO_RCVTIMEO, ms);
        w.receive_timeout_ms = ms;
      }
      return true;
    };
    for (;;) {
      int unasked_fd = -1;
      const FrameIo got = ReceiveFrame(w.fd, &frame, sizeof frame, unasked_fd, set_wait);
      if (unasked_fd >= 0) close(unasked_fd);
      if (got == FrameIo::kTimedOut) {
        // The request may still be answered; dropping the connection keeps that late answer
        // away from the next request.
        Drop(w);
        return Fail(kErrorTimeout);
      }
      if (got == FrameIo::kBroken) {
        Drop(w);
        return Fail(kErrorInvalidWindowHandle);
      }
      switch (MatchReply(frame, sequence)) {
        case ReplyMatch::kThisRequest:
          return true;
        case ReplyMatch::kEarlierRequest:
          continue;
        case ReplyMatch::kNotAReply:
          Drop(w);
          return Fail(kErrorInvalidWindowHandle);
      }
    }
  }

  std::mutex mutex_;
  PeerWindows windows_;
  AtomTable atoms_;
  MappingRegistry mappings_;
  std::uint32_t sequence_ = 0;
  const std::uint32_t link_message_ = RegisteredMessageNumber(kLinkMessageName);
  std::map<std::uint64_t, std::uint8_t*> hand_offs_;  // block serial -> our view of the block
  SpinWhilePays<CpuWaitPosix> spin_{kAnswerSpin};
};

}  // namespace

LinkOs& PlatformLinkOs() {
  static LinkOsPosix os;
  return os;
}
