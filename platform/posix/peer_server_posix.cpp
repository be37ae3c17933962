// The peer's transport on Linux: a Unix socket named after the window class in the per-user
// runtime directory. Each client connection sends request frames; the first frame about a
// block carries the block's descriptor, which is mapped here and kept for later requests.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "link/sim_link.h"
#include "peer/peer_server.h"
#include "platform/posix/runtime_dir_posix.h"

namespace {

std::string Failed(const std::string& call) { return call + " failed: " + std::strerror(errno); }

// Limits that keep one misbehaving local program from exhausting the peer.
constexpr std::size_t kMaxClients = 64;
constexpr std::size_t kMaxBlocksPerClient = 4;

// A block a client has handed over, under the name its requests use.
struct MappedBlock {
  std::string name;
  std::uint8_t* address = nullptr;
};

struct Client {
  int fd = -1;
  RequestFrame frame{};
  std::size_t filled = 0;  // bytes of `frame` received so far
  int passed_fd = -1;      // descriptor received with the frame being read
  std::vector<MappedBlock> blocks;
};

class PeerServerPosix final : public PeerServer {
 public:
  ~PeerServerPosix() override {
    for (Client& c : clients_) Close(c);
    if (listen_fd_ >= 0) {
      close(listen_fd_);
      // Remove the socket only while it is still the one we made.
      struct stat st {};
      if (lstat(path_.c_str(), &st) == 0 && st.st_ino == socket_inode_) unlink(path_.c_str());
    }
  }

  bool Listen(const std::string& window_class, std::string& error) override {
    if (listen_fd_ >= 0) {
      error = "the server already listens as " + class_name_;
      return false;
    }
    std::string dir;
    if (!PeerRuntimeDir(dir, error) || !PeerSocketPath(dir, window_class.c_str(), path_, error)) {
      return false;
    }
    message_ = RegisteredMessageNumber(kLinkMessageName);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);

    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode)) {
        error = path_ + " exists and is not a socket; refusing to replace it";
        return false;
      }
      const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (probe < 0) {
        error = Failed("socket");
        return false;
      }
      const bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(probe);
      if (live) {
        error = "another peer already serves " + window_class + " at " + path_;
        return false;
      }
      // Left behind by a peer that was killed.
      unlink(path_.c_str());
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      error = Failed("socket");
      return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error = Failed("bind " + path_);
      close(fd);
      return false;
    }
    if (chmod(path_.c_str(), 0600) != 0 || listen(fd, 16) != 0 || lstat(path_.c_str(), &st) != 0) {
      error = Failed("listen " + path_);
      close(fd);
      unlink(path_.c_str());
      return false;
    }
    socket_inode_ = st.st_ino;
    listen_fd_ = fd;
    class_name_ = window_class;
    return true;
  }

  bool ServeFor(int timeout_ms, const RequestHandler& handler, std::string& error) override {
    if (listen_fd_ < 0) {
      error = "the server is not listening";
      return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      polls_.clear();
      // While no descriptor is left for a new connection, waiting ones must not wake us.
      polls_.push_back(pollfd{accept_paused_ ? -1 : listen_fd_, POLLIN, 0});
      for (const Client& c : clients_) polls_.push_back(pollfd{c.fd, POLLIN | POLLRDHUP, 0});
      const int n = poll(polls_.data(), polls_.size(), left > 0 ? static_cast<int>(left) : 0);
      if (n < 0) {
        if (errno == EINTR) return true;  // a signal: let the caller look at it
        error = Failed("poll");
        return false;
      }
      // Clients first (their indices match polls_), new connections after.
      for (std::size_t i = clients_.size(); i-- > 0;) {
        const short events = polls_[i + 1].revents;
        if (events == 0) continue;
        if (!Serve(clients_[i], events, handler)) {
          Close(clients_[i]);
          clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      if (polls_[0].revents & POLLIN) Accept();
      if (left <= 0) {
        accept_paused_ = false;
        return true;
      }
    }
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          accept_paused_ = true;  // until the end of this slice
        }
        return;
      }
      if (clients_.size() >= kMaxClients) {
        close(fd);
        continue;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      // Only the same user's programs may use our data area.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(fd);
        continue;
      }
      Client c;
      c.fd = fd;
      clients_.push_back(std::move(c));
    }
  }

  static void Close(Client& c) {
    for (MappedBlock& b : c.blocks) munmap(b.address, kBlockBytes);
    c.blocks.clear();
    if (c.passed_fd >= 0) close(c.passed_fd);
    c.passed_fd = -1;
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  }

  // Reads what the client sent and answers a complete request; false drops the client.
  bool Serve(Client& c, short events, const RequestHandler& handler) {
    if (!(events & POLLIN)) return false;  // hung up or failed, nothing left to read
    // Read at most up to the end of the current frame, so a descriptor always belongs to the
    // frame it came with.
    iovec iov{reinterpret_cast<char*>(&c.frame) + c.filled, sizeof c.frame - c.filled};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(c.fd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    TakeDescriptors(c, msg);
    if (n == 0) return false;
    c.filled += static_cast<std::size_t>(n);
    if (c.filled < sizeof c.frame) return true;
    c.filled = 0;
    if (c.frame.magic != kRequestFrameMagic ||
        std::memchr(c.frame.block_name, 0, kFrameNameBytes) == nullptr) {
      return false;  // not our protocol
    }
    const std::string_view name(c.frame.block_name);
    if (c.frame.flags & kFrameCarriesBlock) Adopt(c, name);
    if (c.passed_fd >= 0) {  // a descriptor nobody asked for
      close(c.passed_fd);
      c.passed_fd = -1;
    }
    // The client gave up on this request and left: nobody reads its block any more.
    if (events & (POLLRDHUP | POLLHUP)) return false;

    std::optional<std::uintptr_t> reply = 0;
    std::uint8_t* block = nullptr;
    for (const MappedBlock& b : c.blocks) {
      if (b.name == name) block = b.address;
    }
    // A message other than the link's, or a block we were never given, is answered 0 untouched.
    if (c.frame.message == message_ && block != nullptr) reply = handler(block, kBlockBytes);
    if (!reply) return true;  // left unanswered: the client's send times out
    const ReplyFrame answer{kReplyFrameMagic, c.frame.sequence, *reply};
    const ssize_t sent = send(c.fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(sizeof answer);
  }

  static void TakeDescriptors(Client& c, msghdr& msg) {
    for (cmsghdr* h = CMSG_FIRSTHDR(&msg); h != nullptr; h = CMSG_NXTHDR(&msg, h)) {
      if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
      const std::size_t count = (h->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
        if (c.passed_fd >= 0) close(c.passed_fd);  // only the last one counts
        c.passed_fd = fd;
      }
    }
  }

  // Maps the descriptor that came with the frame as the block of that name.
  static void Adopt(Client& c, std::string_view name) {
    const int fd = c.passed_fd;
    c.passed_fd = -1;
    std::uint8_t* address = nullptr;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kBlockBytes) {
      void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) address = static_cast<std::uint8_t*>(p);
    }
    if (fd >= 0) close(fd);
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
      if (c.blocks[i].name == name) {
        munmap(c.blocks[i].address, kBlockBytes);
        c.blocks.erase(c.blocks.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    // A descriptor that could not be used leaves the name without a block: requests get 0.
    if (address == nullptr) return;
    if (c.blocks.size() >= kMaxBlocksPerClient) {
      munmap(c.blocks.front().address, kBlockBytes);
      c.blocks.erase(c.blocks.begin());
    }
    c.blocks.push_back(MappedBlock{std::string(name), address});
  }

  int listen_fd_ = -1;
  std::string path_;
  std::string class_name_;
  ino_t socket_inode_ = 0;
  std::uint32_t message_ = 0;
  bool accept_paused_ = false;
  std::vector<Client> clients_;
  std::vector<pollfd> polls_;
};

}  // namespace

std::unique_ptr<PeerServer> MakePlatformPeerServer() { return std::make_unique<PeerServerPosix>(); }
