// The peer's transport on Linux: a Unix socket named after the window class in the per-user
// runtime directory. Each client connection has its own thread that reads request frames and
// sends replies, one read and one write per exchange; the first frame about a block carries
// the block's descriptor, which is mapped here and kept for later requests. Requests wait for
// the first ServeFor; from then on each client's thread runs the handler itself, beside the
// others, without a lock between them.
//
// Implements: peer/peer_server.h for Linux: listening on the class's socket (refused when a live
//   peer holds it, taken over when it is stale), a thread per client, blocks mapped from the
//   descriptors the clients pass, the hand-off's futex words once a client takes it up, ServeFor
//   with its time-out; at most 64 clients and 4 blocks each, a connection that hands over no
//   block within 2 s closed, and with every place taken the oldest such one making room, so a
//   misbehaving local program can neither exhaust the peer nor keep the displays out.
// Emulates: the Windows peer's window: one server per class name; a request the handler leaves
//   unanswered gets no reply, so the client's send times out as at a peer that stopped answering.
// Leaves out: clients of other users (the runtime folder is closed to them).

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/sim_link.h"
#include "link/stand_in/hand_off.h"
#include "peer/peer_server.h"
#include "platform/posix/cpu_wait_posix.h"
#include "platform/posix/frame_socket_posix.h"
#include "platform/posix/futex_posix.h"
#include "platform/posix/runtime_dir_posix.h"

namespace {

std::string Failed(const std::string& call) { return call + " failed: " + std::strerror(errno); }

// Limits that keep one misbehaving local program from exhausting the peer.
constexpr std::size_t kMaxClients = 64;
constexpr std::size_t kMaxBlocksPerClient = 4;
// A connection that has handed over no block by then is closed: it is not a display's.
constexpr int kFirstBlockWithinMs = 2000;
// While serving the hand-off, how often the socket is looked at for a frame or a hang-up.
constexpr long kSocketLookUs = 20000;
// How long a client's thread looks for the next request before it sleeps.
constexpr auto kRequestSpin = std::chrono::microseconds(50);

// A block a client has handed over, under the name its requests use.
struct MappedBlock {
  std::string name;
  std::uint8_t* address = nullptr;
};

struct Client {
  int fd = -1;
  std::thread thread;
  std::atomic<bool> done{false};
  std::atomic<bool> has_block{false};  // it has handed over a block
};

class PeerServerPosix final : public PeerServer {
 public:
  ~PeerServerPosix() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    gate_.notify_all();
    for (Client& c : clients_) shutdown(c.fd, SHUT_RDWR);  // wakes its thread's read
    for (Client& c : clients_) Reap(c);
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
    if (handler_.load(std::memory_order_acquire) != &handler) {
      std::lock_guard<std::mutex> lock(mutex_);
      handler_.store(&handler, std::memory_order_release);
      gate_.notify_all();
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool ok = true;
    bool accepting = true;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // While no descriptor is left for a new connection, waiting ones must not wake us.
      pollfd p{accepting ? listen_fd_ : -1, POLLIN, 0};
      const int n = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
      if (n < 0) {
        if (errno == EINTR) break;  // a signal: let the caller look at it
        error = Failed("poll");
        ok = false;
        break;
      }
      if (p.revents & POLLIN) accepting = Accept();
      if (left <= 0) break;  // a zero time-out still takes in what is waiting
    }
    ReapDone();
    return ok;
  }

 private:
  // Accepts what is waiting; false when the process is out of descriptors.
  bool Accept() {
    for (;;) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
      ucred cred{};
      socklen_t len = sizeof cred;
      // Only the same user's programs may use our data area.
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        close(fd);
        continue;
      }
      ReapDone();
      if (clients_.size() >= kMaxClients && !MakeRoom()) {
        close(fd);
        continue;
      }
      Client& c = clients_.emplace_back();
      c.fd = fd;
      c.thread = std::thread([this, &c] {
        Run(c);
        c.done = true;
      });
    }
  }

  void ReapDone() {
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (it->done) {
        Reap(*it);
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // With every place taken, the oldest connection that has handed over no block yet goes, so
  // idle connections cannot keep a display out. False when all have blocks.
  bool MakeRoom() {
    for (Client& c : clients_) {
      if (!c.has_block && !c.done) {
        shutdown(c.fd, SHUT_RDWR);  // its thread sees the end and finishes
        Reap(c);
        c.done = true;
        ReapDone();
        return true;
      }
    }
    return false;
  }

  static void Reap(Client& c) {
    if (c.thread.joinable()) c.thread.join();
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
  }

  // What one client's connection keeps between its requests (its own thread only).
  struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    const int fd;
    std::vector<MappedBlock> blocks;
    RequestFrame frame{};
    int passed_fd = -1;
    HandOff* hand_off = nullptr;
    std::uint8_t* hand_off_block = nullptr;
    std::uint32_t seen = 0, cookie = 0;
    SpinWhilePays<CpuWaitPosix> spin{kRequestSpin};
    bool client_was_asleep = false;  // when the latest answer went out
    bool answered = false;           // since the last look for a request
  };
  enum class Next { kLook, kSocket, kEnd };

  // One client's connection: read a request, answer it, until the client leaves. Once a block
  // has been answered over the socket and its client asked for the hand-off, its requests come
  // through the hand-off instead, and the socket is looked at between them.
  void Run(Client& client) {
    Connection c(client.fd);
    const auto accepted = std::chrono::steady_clock::now();
    // Until its first block, the connection's reads wait no longer than the first block's time.
    const std::function<bool(std::size_t)> first_block = [&](std::size_t) {
      if (client.has_block.load(std::memory_order_relaxed)) return true;
      const auto left = kFirstBlockWithinMs - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - accepted).count();
      pollfd p{c.fd, POLLIN, 0};
      return left > 0 && poll(&p, 1, static_cast<int>(left)) > 0;
    };
    for (;;) {
      // A newer connection of the client has taken the hand-off over: this one is done with it.
      if (c.hand_off != nullptr && c.hand_off->served.load(std::memory_order_acquire) != c.cookie) {
        c.hand_off = nullptr;
      }
      if (c.hand_off != nullptr) {
        const Next next = ServeHandOff(c);
        if (next == Next::kEnd) break;
        if (next == Next::kLook) continue;
      }
      if (!ServeFrame(c, client, first_block)) break;
    }
    if (c.passed_fd >= 0) close(c.passed_fd);
    for (MappedBlock& b : c.blocks) munmap(b.address, kBlockBytes);
  }

  // The hand-off's next request answered, or waited for (kLook: look again); kSocket when the
  // socket has a frame, kEnd when the client or the server has gone.
  Next ServeHandOff(Connection& c) {
    if (stopping_) return Next::kEnd;
    HandOff& h = *c.hand_off;
    const std::uint32_t latest = h.request.load(std::memory_order_acquire);
    if (latest != c.seen) {
      c.seen = latest;
      const RequestHandler* handler = handler_.load(std::memory_order_acquire);
      const std::optional<std::uintptr_t> reply = (*handler)(c.hand_off_block, kBlockBytes);
      // Left unanswered, the client's wait runs out as it would over the socket.
      if (reply) {
        PostAnswer(h, latest, *reply);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const bool client_says = h.client_says.load(std::memory_order_relaxed) == kSaysWhenAsleep;
        c.client_was_asleep = client_says && h.client_asleep.load(std::memory_order_relaxed) != 0;
        if (!client_says || c.client_was_asleep) FutexWake(h.answered);
        c.answered = true;
      }
      return Next::kLook;
    }
    // A client's reads come in bursts: right after an answer its next request is usually a
    // microsecond away. But on the client's own CPU a spin only takes the CPU from the client:
    // its next request, or whatever it does after its last, waits for it.
    const int cpu = c.answered ? sched_getcpu() : -1;
    const bool beside_client =
        cpu >= 0 && h.client_cpu.load(std::memory_order_relaxed) == static_cast<std::uint32_t>(cpu) + 1;
    const bool look = c.answered && !beside_client;
    c.answered = false;
    if (look && c.spin.Spin([&] { return h.request.load(std::memory_order_acquire) != c.seen; },
                            !c.client_was_asleep)) {
      return Next::kLook;
    }
    pollfd p{c.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 0) {
      h.peer_asleep.fetch_add(1, std::memory_order_seq_cst);
      if (h.request.load(std::memory_order_seq_cst) == latest) {
        FutexWait(h.request, latest, kSocketLookUs);
      }
      h.peer_asleep.fetch_sub(1, std::memory_order_relaxed);
      return Next::kLook;
    }
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return Next::kEnd;  // the client has gone
    return Next::kSocket;
  }

  // The socket's next request frame read and answered; false when the connection ends.
  bool ServeFrame(Connection& c, Client& client,
                  const std::function<bool(std::size_t)>& first_block) {
    RequestFrame& frame = c.frame;
    if (ReceiveFrame(c.fd, &frame, sizeof frame, c.passed_fd, first_block) != FrameIo::kDone) {
      return false;
    }
    if (!IsRequestFrame(frame)) return false;  // not our protocol
    const std::string_view name(frame.block_name);
    if (frame.flags & kFrameCarriesBlock) {
      // The block served through the hand-off may be the one replaced or let go now.
      c.hand_off = nullptr;
      c.hand_off_block = nullptr;
      Adopt(c.blocks, name, c.passed_fd);
      if (!c.blocks.empty()) client.has_block.store(true, std::memory_order_relaxed);
    }
    if (c.passed_fd >= 0) {  // a descriptor nobody asked for
      close(c.passed_fd);
      c.passed_fd = -1;
    }
    std::uint8_t* block = nullptr;
    for (const MappedBlock& b : c.blocks) {
      if (b.name == name) block = b.address;
    }
    std::optional<std::uintptr_t> reply = 0;
    // A message other than the link's, or a block we were never given, is answered 0.
    if (frame.message == message_ && block != nullptr) {
      const RequestHandler* handler = handler_.load(std::memory_order_acquire);
      if (handler == nullptr) {
        std::unique_lock<std::mutex> lock(mutex_);
        gate_.wait(lock, [this] { return handler_.load() != nullptr || stopping_; });
        if (stopping_) return false;
        // After a wait the client may have given up on this request and left; then nobody
        // reads its block any more.
        if (ClientLeft(c.fd)) return false;
        handler = handler_.load(std::memory_order_acquire);
      }
      if (stopping_) return false;
      reply = (*handler)(block, kBlockBytes);
    }
    if (!reply) return true;  // left unanswered: the client's send times out
    if (block != nullptr && frame.message == message_) {
      // The client names its connection in the block when it wants the hand-off.
      HandOff* h = HandOffIn(block);
      c.cookie = h->cookie.load(std::memory_order_acquire);
      if (c.cookie != 0) {
        c.hand_off = h;
        c.hand_off_block = block;
        c.seen = h->request.load(std::memory_order_acquire);
        h->peer_says.store(kSaysWhenAsleep, std::memory_order_relaxed);
        h->served.store(c.cookie, std::memory_order_release);
      }
    }
    const ReplyFrame answer = MakeReplyFrame(frame.sequence, *reply);
    return send(c.fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) == sizeof answer;
  }

  static bool ClientLeft(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  // Maps the descriptor that came with the frame as the block of that name.
  static void Adopt(std::vector<MappedBlock>& blocks, std::string_view name, int& passed_fd) {
    const int fd = passed_fd;
    passed_fd = -1;
    std::uint8_t* address = nullptr;
    struct stat st {};
    // Only a block sealed against shrinking: one the client could cut short would fault here.
    const int seals = fd >= 0 ? fcntl(fd, F_GET_SEALS) : -1;
    if (seals >= 0 && (seals & F_SEAL_SHRINK) != 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= kBlockBytes) {
      void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) address = static_cast<std::uint8_t*>(p);
    }
    if (fd >= 0) close(fd);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].name == name) {
        munmap(blocks[i].address, kBlockBytes);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    // A descriptor that could not be used leaves the name without a block: requests get 0.
    if (address == nullptr) return;
    if (blocks.size() >= kMaxBlocksPerClient) {
      munmap(blocks.front().address, kBlockBytes);
      blocks.erase(blocks.begin());
    }
    blocks.push_back(MappedBlock{std::string(name), address});
  }

  int listen_fd_ = -1;
  std::string path_;
  std::string class_name_;
  ino_t socket_inode_ = 0;
  std::uint32_t message_ = 0;
  std::list<Client> clients_;  // stable addresses: each thread holds its own

  // The handler of the latest ServeFor call, null before the first; mutex_ and gate_ only
  // let requests that came before it wait.
  std::mutex mutex_;
  std::condition_variable gate_;
  std::atomic<const RequestHandler*> handler_{nullptr};
  std::atomic<bool> stopping_{false};
};

}  // namespace

std::unique_ptr<PeerServer> MakePlatformPeerServer() { return std::make_unique<PeerServerPosix>(); }
