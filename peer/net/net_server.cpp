/*
 * Serves a data area to TCP clients from one thread that runs an io_context. Each accepted socket
 * passes the address list and becomes a Session, which sends a hello with its challenge, checks
 * the login and then streams changed bytes at the client's rate. Sessions call back into the
 * Server to publish the union of their subscriptions and to leave its set when they end. That set
 * and the sessions' own state have no locks: once the thread runs, its handlers alone touch them
 * until the destructor has joined it.
 */
#include "peer/net/net_server.h"

#include <array>
#include <atomic>
#include <bitset>
#include <map>
#include <set>
#include <thread>

#include "peer/net/net_connection.h"

namespace net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Changed bytes closer than this go in one chunk: a chunk's header costs as much.
constexpr std::uint32_t kJoinGap = 4;
// Given both to a login that arrives while the source is down and to sessions closed for that
// cause.
constexpr const char* kSourceDown = "the simulator is not there";

class Server;

// One client, from its hello to its end. It must be owned by a shared_ptr, because Start and
// Ticker call shared_from_this.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server& server, std::shared_ptr<Connection> connection)
      : server_(server), connection_(std::move(connection)),
        tick_(tick_executor()) {}
  void Start();
  const std::vector<Range>& Ranges() const { return ranges_; }
  std::shared_ptr<Connection> Conn() { return connection_; }

 private:
  asio::any_io_executor tick_executor();
  bool OnFrame(const Frame& frame, std::string& reason);
  asio::awaitable<void> Ticker();
  void SendChanges();

  Server& server_;
  std::shared_ptr<Connection> connection_;
  asio::steady_timer tick_;
  // Kept after the hello because the proof in the login is checked against this same challenge.
  std::uint8_t challenge_[kChallengeBytes] = {};
  bool logged_in_ = false;
  bool write_refusal_logged_ = false;
  int rate_hz_ = 60;
  // Merged, so no byte is in two ranges. A new subscription replaces the list; an empty one stops
  // the updates.
  std::vector<Range> ranges_;
  // The value last sent for each offset; it means something only where valid_ is set.
  std::vector<std::uint8_t> sent_ = std::vector<std::uint8_t>(kAreaEnd);
  // Offsets sent at least once. Without it a byte whose first value is 0 would match the zeroed
  // sent_ and never go out. The bits survive a new subscription.
  std::bitset<kAreaEnd> valid_;
  // Filled by Copy at the subscribed offsets only; bytes elsewhere are stale or zero and must not
  // be sent.
  std::vector<std::uint8_t> now_ = std::vector<std::uint8_t>(kAreaEnd);
};

class Server final : public NetServer {
 public:
  Server(const ServerConfig& config, AreaSource& source)
      : config_(config), source_(source), acceptor_(io_) {}
  ~Server() override {
    // Stopping and joining come first, so no handler runs while the sessions are dropped here.
    io_.stop();
    if (thread_.joinable()) thread_.join();
    for (const auto& s : sessions_) s->Conn()->Drop();
  }

  // Everything that can fail comes before the thread starts, so a false return leaves nothing
  // running.
  bool Start(std::string& error) {
    if (!allow_.Set(config_.allow, error)) return false;
    asio::error_code ec;
    // This parses numeric addresses only: a name such as localhost is not looked up and ends in
    // the error below.
    const asio::ip::address address = asio::ip::make_address(config_.host, ec);
    if (ec) {
      error = "cannot listen on '" + config_.host + "': not an address of this machine (" +
              ec.message() + ")";
      return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(config_.port));
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so ec keeps the first failure for the
    // message.
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "cannot listen on " + Describe(endpoint) + ": " + ec.message();
      return false;
    }
    // Read back from the socket, since a configured port of 0 lets the system choose one.
    port_ = acceptor_.local_endpoint(ec).port();
    // Both coroutines are spawned before run() is called: with no work waiting it would return at
    // once.
    asio::co_spawn(io_, Accept(), asio::detached);
    asio::co_spawn(io_, WatchSource(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
    return true;
  }

  int Port() const override { return port_; }
  int Clients() const override { return clients_.load(); }

  asio::io_context& Io() { return io_; }
  const ServerConfig& Config() const { return config_; }
  AreaSource& Source() { return source_; }

  void Log(const char* fmt, const std::string& a, const std::string& b = "") {
    if (config_.log == nullptr) return;
    std::fprintf(config_.log, fmt, a.c_str(), b.c_str());
    std::fflush(config_.log);
  }

  void LogRefusal(const std::string& name, const std::string& why) { refusals_.Note(name, why); }

  // Builds the union anew from every session, because a range one client gives up may still be
  // wanted by another.
  void SubscriptionsChanged() {
    std::vector<Range> all;
    for (const auto& s : sessions_) all.insert(all.end(), s->Ranges().begin(), s->Ranges().end());
    source_.Subscribed(MergeRanges(std::move(all)));
  }

  void Ended(const std::shared_ptr<Session>& s) {
    // Erasing first keeps the leaving client's ranges out of the new union, and a repeated call
    // finds nothing and does nothing.
    if (sessions_.erase(s) != 0) {
      clients_ = static_cast<int>(sessions_.size());
      SubscriptionsChanged();
    }
  }

  static std::string Describe(const tcp::endpoint& e) {
    const asio::ip::address a = e.address();
    const std::string host = a.is_v6() && !a.to_v6().is_v4_mapped() ? "[" + a.to_string() + "]"
                             : a.is_v6() ? asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string()
                                         : a.to_string();
    return host + ":" + std::to_string(e.port());
  }

 private:
  // While the source is down, no session goes on: each cockpit then shows no data and tries
  // again about once a second.
  asio::awaitable<void> WatchSource() {
    asio::steady_timer timer(io_);
    for (;;) {
      timer.expires_after(std::chrono::milliseconds(100));
      co_await timer.async_wait(kUseTuple);
      std::optional<std::uint16_t> code;
      if (source_.Up(code)) continue;
      // A copy, because a close that leads to Ended erases from sessions_ and would invalidate the
      // loop's iterator.
      const auto sessions = sessions_;
      for (const auto& s : sessions) s->Conn()->Close(kSourceDown);
    }
  }

  asio::awaitable<void> Accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(kUseTuple);
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        // Out of descriptors and the like: wait a little rather than spin.
        asio::steady_timer pause(io_, std::chrono::milliseconds(100));
        co_await pause.async_wait(kUseTuple);
        continue;
      }
      asio::error_code e2;
      // This fails when the peer has already gone; the socket then closes as it leaves scope.
      const tcp::endpoint remote = socket.remote_endpoint(e2);
      if (e2) continue;
      std::string address = remote.address().to_string();
      if (!allow_.Allows(address)) {
        LogRefusal(Describe(remote), "not in --allow");
        socket.close(e2);
        continue;
      }
      auto connection = std::make_shared<Connection>(std::move(socket), Describe(remote));
      auto session = std::make_shared<Session>(*this, connection);
      // In the set before Start, since Ended acts only on sessions it finds there. The count
      // therefore includes clients that have not logged in yet.
      sessions_.insert(session);
      clients_ = static_cast<int>(sessions_.size());
      session->Start();
    }
  }

  ServerConfig config_;
  AreaSource& source_;
  // Declared ahead of the acceptor and the sessions, so it is destroyed after them.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  int port_ = 0;
  AllowList allow_;
  std::set<std::shared_ptr<Session>> sessions_;
  std::atomic<int> clients_{0};
  RefusalLog refusals_{config_.log};

  friend class Session;
};

asio::any_io_executor Session::tick_executor() { return server_.Io().get_executor(); }

void Session::Start() {
  Hello hello;
  std::optional<std::uint16_t> code;
  // Only the code is wanted here: a client gets its hello even while the source is down and is
  // turned away at login.
  server_.Source().Up(code);
  hello.simulator_code = code ? *code : server_.Config().simulator_code;
  hello.flags = static_cast<std::uint8_t>((server_.Config().key ? kFlagKeyRequired : 0) |
                                          (server_.Config().allow_writes ? kFlagWritesAllowed : 0));
  MakeChallenge(challenge_);
  std::memcpy(hello.challenge, challenge_, kChallengeBytes);
  std::vector<std::uint8_t> out;
  AppendHello(hello, out);
  // The end handler owns the session, so the object is still there after Ended has taken it out of
  // the set.
  auto self = shared_from_this();
  connection_->Start(
      [this](const Frame& f, std::string& reason) { return OnFrame(f, reason); },
      [this, self](const std::string& reason) {
        // Wakes Ticker, which would otherwise sleep until its next tick.
        tick_.cancel();
        if (logged_in_) {
          char sent[96];
          std::snprintf(sent, sizeof sent, " (sent %llu bytes in %.1f s)",
                        static_cast<unsigned long long>(connection_->BytesSent()),
                        connection_->SecondsOpen());
          server_.Log("zerafinSIM: client %s gone: %s\n", connection_->Name(), reason + sent);
        }
        else server_.LogRefusal(connection_->Name(), reason);
        server_.Ended(self);
      });
  connection_->Send(out);
}

// The first frame has to be a valid login; after that only subscriptions and writes are accepted,
// and a second login falls to the default case.
bool Session::OnFrame(const Frame& frame, std::string& reason) {
  if (!logged_in_) {
    Login login;
    if (!ParseLogin(frame, login, reason)) return false;
    std::optional<std::uint16_t> code;
    if (!server_.Source().Up(code)) {
      reason = kSourceDown;
      return false;
    }
    if (server_.Config().key && !CheckProof(*server_.Config().key, challenge_, login.proof)) {
      reason = "key refused";
      return false;
    }
    logged_in_ = true;
    rate_hz_ = login.rate_hz;
    std::vector<std::uint8_t> out;
    AppendEmpty(FrameType::kWelcome, out);
    connection_->Send(out);
    server_.Log("zerafinSIM: client %s connected%s\n", connection_->Name(),
                server_.Config().key ? " with the key" : "");
    // Started after the welcome is queued, so no update goes ahead of it.
    asio::co_spawn(server_.Io(), [self = shared_from_this()] { return self->Ticker(); },
                   asio::detached);
    return true;
  }
  switch (frame.type) {
    case FrameType::kSubscribe: {
      std::vector<Range> ranges;
      if (!ParseSubscribe(frame, ranges, reason)) return false;
      ranges_ = MergeRanges(std::move(ranges));
      server_.SubscriptionsChanged();
      return true;
    }
    case FrameType::kWrite: {
      Chunk write;
      if (!ParseWrite(frame, write, reason)) return false;
      // An applied write gets no answer; a refused one is answered with its range each time but
      // logged once per session.
      if (server_.Config().allow_writes) {
        server_.Source().Write(write);
      } else {
        std::vector<std::uint8_t> out;
        AppendRefused(write.range, out);
        connection_->Send(out);
        if (!write_refusal_logged_) {
          write_refusal_logged_ = true;
          char what[64];
          std::snprintf(what, sizeof what, "0x%04X (%u bytes)", write.range.offset, write.range.width);
          server_.Log("zerafinSIM: refused a write to %s from %s: start the server with "
                      "--allow-writes to apply writes\n",
                      what, connection_->Name());
        }
      }
      return true;
    }
    default:
      reason = "unexpected frame type " + std::to_string(static_cast<int>(frame.type));
      return false;
  }
}

asio::awaitable<void> Session::Ticker() {
  auto self = shared_from_this();
  // Whole microseconds: 60 Hz gives 16666.
  const auto period = std::chrono::microseconds(1000000 / rate_hz_);
  auto next = Clock::now();
  while (connection_->Open()) {
    SendChanges();
    // Counted from the previous deadline, not from now, so the time spent sending does not slow
    // the rate.
    next += period;
    const auto now = Clock::now();
    if (next < now) next = now;  // behind (a loaded machine): no burst to catch up
    tick_.expires_at(next);
    auto [ec] = co_await tick_.async_wait(kUseTuple);
    if (ec == asio::error::operation_aborted && !connection_->Open()) break;
  }
}

void Session::SendChanges() {
  // With over 256 KiB queued this tick is skipped. sent_ stays as it was, so the changes go out
  // later with their newest values and a slow client misses only steps in between.
  if (ranges_.empty() || connection_->Queued() > 256 * 1024) return;
  server_.Source().Copy(ranges_, now_.data());
  std::vector<Range> changed;
  for (const Range& r : ranges_) {
    for (std::uint32_t i = r.offset; i < r.offset + r.width; ++i) {
      if (valid_[i] && sent_[i] == now_[i]) continue;
      // With 0x0350 changed, a change at 0x0355 still joins (0x0351 + 4 reaches it) and makes one
      // chunk of 6 bytes; 0x0356 would start a new one. The second condition keeps a chunk inside
      // one subscribed range, as the bytes between ranges are not fresh in now_.
      if (!changed.empty() && changed.back().offset + changed.back().width + kJoinGap >= i &&
          changed.back().offset >= r.offset) {
        changed.back().width = i + 1 - changed.back().offset;
      } else {
        changed.push_back(Range{i, 1});
      }
      sent_[i] = now_[i];
      valid_[i] = true;
    }
  }
  if (changed.empty()) return;
  // Frames within the caps.
  std::vector<std::uint8_t> out;
  std::vector<Range> batch;
  for (Range r : changed) {
    while (r.width > 0) {
      // What the next chunk may carry after its own 4 header bytes. When too little is left or the
      // batch has its full count of ranges, the frame is written out and the same range is tried
      // again with an empty batch.
      const std::size_t room = kMaxBodyBytes - UpdateBodyBytes(batch) - 4;
      if (room < 64 || batch.size() == kMaxRanges) {
        AppendUpdate(batch, now_.data(), out);
        batch.clear();
        continue;
      }
      const std::uint32_t take = std::min<std::uint32_t>(r.width, static_cast<std::uint32_t>(room));
      batch.push_back(Range{r.offset, take});
      r.offset += take;
      r.width -= take;
    }
  }
  if (!batch.empty()) AppendUpdate(batch, now_.data(), out);
  connection_->Send(out);
}

}  // namespace

// The config is copied but the source is held by reference and used from the server's thread, so
// it must outlive the returned server.
std::unique_ptr<NetServer> StartNetServer(const ServerConfig& config, AreaSource& source,
                                          std::string& error) {
  auto server = std::make_unique<Server>(config, source);
  if (!server->Start(error)) return nullptr;
  return server;
}

}  // namespace net
