// The link's OS services on Linux: peers are Unix sockets in the per-user runtime directory,
// the shared block is an anonymous sealed memory file whose descriptor travels to the peer over
// the socket, and a timed send is one request frame and one reply frame with a deadline.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "link/link_os.h"
#include "platform/posix/runtime_dir_posix.h"

namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint16_t kFirstAtom = 0xC000;
constexpr std::size_t kMaxAtomName = 255;
constexpr std::uint32_t kConnectTimeoutMs = 2000;

thread_local std::uint32_t last_error = 0;

bool SameName(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void SetTimeout(int fd, int option, std::uint32_t ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  // A zero timeval means "wait forever"; a deadline that has run out waits the least possible.
  if (ms == 0) tv.tv_usec = 1;
  setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// A connection to the peer of one window class; the handle stays valid across reconnects.
struct PeerWindow {
  std::string window_class;
  int fd = -1;
  std::uint64_t sent_mapping = 0;     // serial of the mapping this connection has received
  std::uint32_t send_timeout_ms = 0;  // what the socket's time-outs are set to now
  std::uint32_t receive_timeout_ms = 0;
  std::string failure;        // why the last connect failed, empty after one that worked
  bool failure_telling = false;  // more than "nothing serves the link here"
};

struct Mapping {
  std::string name;
  int fd = -1;
  std::uint32_t bytes = 0;
  std::uint64_t serial = 0;
};

struct View {
  std::uint8_t* address;
  std::size_t bytes;
};

struct Atom {
  std::string name;
  int references = 0;
};

class LinkOsPosix final : public LinkOs {
 public:
  OsHandle FindPeerWindow(const char* window_class) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (window_class == nullptr) return 0;
    std::size_t index = 0;
    while (index < windows_.size() && windows_[index].window_class != window_class) ++index;
    if (index == windows_.size()) {
      std::string path, error;
      // Refuse odd class names before they become a remembered window.
      if (!PeerSocketPath("/", window_class, path, error)) return 0;
      windows_.push_back(PeerWindow{window_class});
    }
    PeerWindow& w = windows_[index];
    if (w.fd >= 0 && !Alive(w.fd)) Drop(w);
    if (w.fd < 0 && !Connect(w, kConnectTimeoutMs)) return 0;
    return HandleOf(index);
  }

  std::string PeerFailureReason() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string reason;
    for (const PeerWindow& w : windows_) {
      if (!w.failure.empty() && (reason.empty() || w.failure_telling)) reason = w.failure;
    }
    return reason;
  }

  std::uint32_t RegisterMessage(const char* name) override {
    const std::uint32_t number = RegisteredMessageNumber(name);
    last_error = number == 0 ? kErrorInvalidParameter : 0;
    return number;
  }

  std::uint16_t AddAtom(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxAtomName) {
      last_error = kErrorInvalidParameter;
      return 0;
    }
    std::size_t free_slot = atoms_.size();
    for (std::size_t i = 0; i < atoms_.size(); ++i) {
      if (atoms_[i].references > 0 && SameName(atoms_[i].name, name)) {
        ++atoms_[i].references;
        return static_cast<std::uint16_t>(kFirstAtom + i);
      }
      if (atoms_[i].references == 0 && free_slot == atoms_.size()) free_slot = i;
    }
    if (free_slot == atoms_.size()) {
      if (atoms_.size() >= 0x4000) {
        last_error = kErrorNotEnoughMemory;
        return 0;
      }
      atoms_.emplace_back();
    }
    atoms_[free_slot] = Atom{name, 1};
    return static_cast<std::uint16_t>(kFirstAtom + free_slot);
  }

  void DeleteAtom(std::uint16_t atom) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Atom* a = FindAtom(atom)) --a->references;
  }

  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name == nullptr || name[0] == '\0' || bytes == 0) {
      last_error = kErrorInvalidParameter;
      return 0;
    }
    // A mapping of this name still open in this process: hand out another handle to it.
    for (Mapping* m : mappings_) {
      if (m->name == name) {
        const int fd = fcntl(m->fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
          last_error = kErrorNotEnoughMemory;
          return 0;
        }
        mappings_.push_back(new Mapping{m->name, fd, m->bytes, m->serial});
        last_error = kErrorAlreadyExists;
        return reinterpret_cast<OsHandle>(mappings_.back());
      }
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
    mappings_.push_back(new Mapping{name, fd, bytes, ++mapping_serial_});
    last_error = 0;
    return reinterpret_cast<OsHandle>(mappings_.back());
  }

  std::uint8_t* MapView(OsHandle mapping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Mapping* m = FindMapping(mapping);
    if (m == nullptr) {
      last_error = kErrorInvalidParameter;
      return nullptr;
    }
    void* p = mmap(nullptr, m->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m->fd, 0);
    if (p == MAP_FAILED) {
      last_error = kErrorNotEnoughMemory;
      return nullptr;
    }
    views_.push_back(View{static_cast<std::uint8_t*>(p), m->bytes});
    last_error = 0;
    return static_cast<std::uint8_t*>(p);
  }

  void UnmapView(std::uint8_t* view) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(views_.begin(), views_.end(),
                           [view](const View& v) { return v.address == view; });
    if (it == views_.end()) return;
    munmap(it->address, it->bytes);
    views_.erase(it);
  }

  void CloseMapping(OsHandle mapping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(mappings_.begin(), mappings_.end(), FindMapping(mapping));
    if (it == mappings_.end()) return;
    close((*it)->fd);
    delete *it;
    mappings_.erase(it);
  }

  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    PeerWindow* w = FindWindow(window);
    if (w == nullptr) return Fail(kErrorInvalidWindowHandle);
    // A peer that went away is looked up again by its class, so a restarted one is found.
    if (w->fd < 0 && !Connect(*w, timeout_ms)) return Fail(kErrorInvalidWindowHandle);

    RequestFrame request{};
    request.magic = kRequestFrameMagic;
    request.sequence = ++sequence_;
    request.message = message;
    request.wparam = wparam;
    request.lparam = lparam;
    const Mapping* block = nullptr;
    if (const Atom* a = FindAtom(static_cast<std::uint16_t>(wparam))) {
      std::memcpy(request.block_name, a->name.data(),
                  std::min(a->name.size(), kFrameNameBytes - 1));
      for (const Mapping* m : mappings_) {
        if (SameName(m->name, a->name.c_str())) block = m;
      }
    }
    const bool pass_block = block != nullptr && w->sent_mapping != block->serial;
    if (pass_block) request.flags |= kFrameCarriesBlock;

    if (!SendFrame(*w, request, pass_block ? block->fd : -1, timeout_ms)) return false;
    if (pass_block) w->sent_mapping = block->serial;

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
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          Clock::now().time_since_epoch())
                                          .count());
  }

 private:
  using Clock = std::chrono::steady_clock;

  static OsHandle HandleOf(std::size_t index) { return 0x10010 + index * 4; }
  PeerWindow* FindWindow(OsHandle handle) {
    if (handle < 0x10010 || (handle - 0x10010) % 4 != 0) return nullptr;
    const std::size_t index = (handle - 0x10010) / 4;
    return index < windows_.size() ? &windows_[index] : nullptr;
  }
  Atom* FindAtom(std::uint16_t atom) {
    if (atom < kFirstAtom || atom - kFirstAtom >= static_cast<int>(atoms_.size())) return nullptr;
    Atom& a = atoms_[atom - kFirstAtom];
    return a.references > 0 ? &a : nullptr;
  }
  Mapping* FindMapping(OsHandle handle) {
    for (Mapping* m : mappings_) {
      if (reinterpret_cast<OsHandle>(m) == handle) return m;
    }
    return nullptr;
  }

  static bool Fail(std::uint32_t error) {
    last_error = error;
    return false;
  }

  // A connection on which the peer has hung up or sent something unasked for is useless.
  static bool Alive(int fd) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, 0) == 0;
  }

  void Drop(PeerWindow& w) {
    if (w.fd >= 0) close(w.fd);
    w.fd = -1;
    w.sent_mapping = 0;
    w.send_timeout_ms = 0;
    w.receive_timeout_ms = 0;
  }

  // Connects to the class's socket; a peer too busy to accept holds us at most timeout_ms.
  bool Connect(PeerWindow& w, std::uint32_t timeout_ms) {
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
    SetTimeout(fd, SO_SNDTIMEO, timeout_ms);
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
    w.failure.clear();
    w.fd = fd;
    w.sent_mapping = 0;
    w.send_timeout_ms = timeout_ms;
    w.receive_timeout_ms = 0;
    return true;
  }

  bool SendFrame(PeerWindow& w, const RequestFrame& frame, int block_fd, std::uint32_t timeout_ms) {
    if (timeout_ms != w.send_timeout_ms) {
      SetTimeout(w.fd, SO_SNDTIMEO, timeout_ms);
      w.send_timeout_ms = timeout_ms;
    }
    iovec iov{const_cast<RequestFrame*>(&frame), sizeof frame};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (block_fd >= 0) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &block_fd, sizeof(int));
    }
    std::size_t sent = 0;
    while (sent < sizeof frame) {
      const ssize_t n = sendmsg(w.fd, &msg, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const bool timed_out = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        Drop(w);
        return Fail(timed_out ? kErrorTimeout : kErrorInvalidWindowHandle);
      }
      sent += static_cast<std::size_t>(n);
      iov.iov_base = reinterpret_cast<char*>(iov.iov_base) + n;
      iov.iov_len -= static_cast<std::size_t>(n);
      msg.msg_control = nullptr;
      msg.msg_controllen = 0;
    }
    return true;
  }

  bool ReceiveReply(PeerWindow& w, std::uint32_t sequence, std::uint32_t timeout_ms,
                    Clock::time_point deadline, ReplyFrame& frame) {
    for (;;) {
      std::size_t got = 0;
      while (got < sizeof frame) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 && got == 0) return TimedOut(w);
        std::uint32_t ms = left > 0 ? static_cast<std::uint32_t>(left) : 0;
        // Within a few ms of the whole time-out (the usual case: the send took next to
        // nothing) the socket keeps its setting, so the option rarely needs a call.
        if (ms + 5 >= timeout_ms) ms = timeout_ms;
        if (ms != w.receive_timeout_ms) {
          SetTimeout(w.fd, SO_RCVTIMEO, ms);
          w.receive_timeout_ms = ms;
        }
        const ssize_t n = recv(w.fd, reinterpret_cast<char*>(&frame) + got, sizeof frame - got, 0);
        if (n > 0) {
          got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          return TimedOut(w);
        } else {
          Drop(w);
          return Fail(kErrorInvalidWindowHandle);
        }
      }
      if (frame.magic != kReplyFrameMagic) {
        Drop(w);
        return Fail(kErrorInvalidWindowHandle);
      }
      if (frame.sequence == sequence) return true;
      // An answer to an earlier request: never taken for this one.
    }
  }

  bool TimedOut(PeerWindow& w) {
    // The request may still be answered; dropping the connection keeps that late answer away
    // from the next request.
    Drop(w);
    return Fail(kErrorTimeout);
  }

  std::mutex mutex_;
  std::vector<PeerWindow> windows_;
  std::vector<Atom> atoms_;
  std::vector<Mapping*> mappings_;
  std::vector<View> views_;
  std::uint64_t mapping_serial_ = 0;
  std::uint32_t sequence_ = 0;
};

}  // namespace

LinkOs& PlatformLinkOs() {
  static LinkOsPosix os;
  return os;
}
