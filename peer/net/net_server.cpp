#include "peer/net/net_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "peer/net/net_connection.h"
#include "peer/net/net_http.h"

namespace net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Changed bytes closer than this go in one chunk: a chunk's header costs as much.
constexpr std::uint32_t kJoinGap = 4;
// Given both to a login that arrives while the source is down and to sessions closed for that
// cause.
constexpr const char* kSourceDown = "the simulator is not there";

// The time stamp of updates and heartbeats: this server's steady clock in ms, mod 2^32.
std::uint32_t SentMs(Clock::time_point t) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

class Server;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server& server, std::shared_ptr<Connection> connection, std::string address)
      : server_(server), connection_(std::move(connection)), address_(std::move(address)),
        tick_(tick_executor()), subscribe_timer_(tick_executor()) {}
  void Start();
  const std::vector<Range>& Ranges() const { return ranges_; }
  std::shared_ptr<Connection> Conn() { return connection_; }
  const std::string& Address() const { return address_; }
  bool LoggedIn() const { return logged_in_; }
  std::uint64_t ticket = 0;  // its place among the connections waiting to log in

 private:
  asio::any_io_executor tick_executor();
  bool OnFrame(const Frame& frame, std::string& reason);
  bool OnLogin(const Frame& frame, std::string& reason);
  void Subscribe(std::vector<Range> ranges);
  void ApplySubscription();
  asio::awaitable<void> Ticker();
 public:
  // The source's values changed (on the server's thread): the ticker sends them now, or as soon
  // as the client's rate allows.
  void Poke() {
    poked_ = true;
    if (awaiting_change_) tick_.cancel();
  }

 private:
  asio::awaitable<void> Heartbeat();
  bool SendChanges();  // true when it sent any

  Server& server_;
  std::shared_ptr<Connection> connection_;
  std::string address_;
  asio::steady_timer tick_;
  asio::steady_timer subscribe_timer_;
  Challenges challenges_;
  bool logged_in_ = false;
  bool write_refusal_logged_ = false;
  int rate_hz_ = 60;
  std::vector<Range> ranges_;
  std::optional<std::vector<Range>> pending_ranges_;  // a subscription that waits its turn
  Clock::time_point last_subscribe_{};
  bool subscribe_armed_ = false;
  Clock::time_point last_sent_ = Clock::now();
  bool poked_ = true;             // a change not sent yet
  bool awaiting_change_ = false;  // the ticker waits for a poke
  // What was sent, and the area's bytes now: allocated at the login, not before.
  std::vector<std::uint8_t> sent_;
  std::vector<std::uint8_t> now_;
  std::unique_ptr<std::bitset<kAreaEnd>> valid_;
};

class Server final : public NetServer {
 public:
  Server(const ServerConfig& config, AreaSource& source)
      : config_(config), source_(source), acceptor_(io_), merge_timer_(io_),
        counts_(kAreaEnd) {}
  ~Server() override {
    if (http_) http_->Stop();  // its thread posts to ours: it stops first
    io_.stop();
    if (thread_.joinable()) thread_.join();
    for (const auto& s : sessions_) s->Conn()->Drop();
  }

  bool Start(std::string& error) {
    if (!allow_.Set(config_.allow, error)) return false;
    if (config_.http) {
      http_ = StartHttpFrontend(
          *config_.http, allow_, io_.get_executor(),
          [this](std::unique_ptr<Transport> transport, const std::string& address,
                 const std::string& name) {
            auto shared = std::make_shared<std::unique_ptr<Transport>>(std::move(transport));
            asio::post(io_, [this, shared, address, name] {
              Admit(std::move(*shared), address, name);
            });
          },
          config_.log, error);
      if (!http_) return false;
    }
    if (config_.host.empty()) {
      asio::co_spawn(io_, WatchSource(), asio::detached);
      thread_ = std::thread([this] { io_.run(); });
      return true;
    }
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(config_.host, ec);
    if (ec) {
      error = "cannot listen on '" + config_.host + "': not an address of this machine (" +
              ec.message() + ")";
      return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(config_.port));
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "cannot listen on " + Describe(endpoint) + ": " + ec.message();
      return false;
    }
    port_ = acceptor_.local_endpoint(ec).port();
    asio::co_spawn(io_, Accept(), asio::detached);
    asio::co_spawn(io_, WatchSource(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
    return true;
  }

  int Port() const override { return port_; }
  int Clients() const override { return clients_.load(); }
  int HttpPort() const override { return http_ ? http_->Port() : 0; }
  void Changed() override {
    // One wake-up on the server's thread however many changes come before it runs.
    if (change_posted_.exchange(true)) return;
    asio::post(io_, [this] {
      change_posted_ = false;
      for (const auto& s : sessions_) {
        if (s->LoggedIn()) s->Poke();
      }
    });
  }

  asio::io_context& Io() { return io_; }
  const ServerConfig& Config() const { return config_; }
  AreaSource& Source() { return source_; }

  void Log(const char* fmt, const std::string& a, const std::string& b = "") {
    if (config_.log == nullptr) return;
    std::fprintf(config_.log, fmt, a.c_str(), b.c_str());
    std::fflush(config_.log);
  }

  void LogRefusal(const std::string& name, const std::string& why) { refusals_.Note(name, why); }

  // A session's ranges change from `before` to `after`: the count of sessions reading each byte
  // follows, and the union goes to the source at most every 50 ms (however many subscribe).
  void SubscriptionChanged(const std::vector<Range>& before, const std::vector<Range>& after) {
    for (const Range& r : before) {
      for (std::uint32_t i = r.offset; i < r.offset + r.width; ++i) --counts_[i];
    }
    for (const Range& r : after) {
      for (std::uint32_t i = r.offset; i < r.offset + r.width; ++i) ++counts_[i];
    }
    if (merge_armed_) return;
    merge_armed_ = true;
    merge_timer_.expires_at(std::max(Clock::now(), last_merge_ + std::chrono::milliseconds(50)));
    merge_timer_.async_wait([this](const asio::error_code& ec) {
      merge_armed_ = false;
      if (ec) return;
      last_merge_ = Clock::now();
      std::vector<Range> all;
      for (std::uint32_t i = 0; i < kAreaEnd; ++i) {
        if (counts_[i] == 0) continue;
        std::uint32_t j = i;
        while (j < kAreaEnd && counts_[j] != 0) ++j;
        all.push_back(Range{i, j - i});
        i = j;
      }
      source_.Subscribed(all);
    });
  }

  void Ended(const std::shared_ptr<Session>& s) {
    LeftWaiting(*s);
    if (sessions_.erase(s) != 0) {
      clients_ = static_cast<int>(sessions_.size());
      SubscriptionChanged(s->Ranges(), {});
    }
  }

  // A session no longer waits to log in (it did, or it ended).
  void LeftWaiting(Session& s) {
    if (s.ticket == 0) return;
    waiting_.erase(s.ticket);
    auto at = waiting_by_address_.find(s.Address());
    if (at != waiting_by_address_.end() && --at->second == 0) waiting_by_address_.erase(at);
    s.ticket = 0;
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
      const tcp::endpoint remote = socket.remote_endpoint(e2);
      if (e2) continue;
      std::string address = remote.address().to_string();
      if (!allow_.Allows(address)) {
        LogRefusal(Describe(remote), "not in --allow");
        socket.close(e2);
        continue;
      }
      const std::string name = Describe(remote);
      const std::string from = remote.address().is_v6() && remote.address().to_v6().is_v4_mapped()
          ? asio::ip::make_address_v4(asio::ip::v4_mapped, remote.address().to_v6()).to_string()
          : address;
      Admit(MakeTcpTransport(std::move(socket)), from, name);
    }
  }

  // A new connection, from TCP or a WebSocket of --http, becomes a session waiting to log in.
  void Admit(std::unique_ptr<Transport> transport, const std::string& from,
             const std::string& name) {
    // Before the login: a few connections from each address, and the oldest waiting one
    // makes room for a newcomer, so a crowd of idle connections cannot keep a cockpit out.
    if (waiting_by_address_[from] >= kMaxWaitingPerAddress) {
      LogRefusal(name, std::to_string(kMaxWaitingPerAddress) +
                           " connections from this address are already waiting to log in");
      transport->Close();
      return;
    }
    if (waiting_.size() >= kMaxWaiting) {
      const std::shared_ptr<Session> oldest = waiting_.begin()->second;
      LeftWaiting(*oldest);
      oldest->Conn()->Close("made room for a newer connection: " +
                            std::to_string(kMaxWaiting) + " were waiting to log in");
    }
    auto connection = std::make_shared<Connection>(std::move(transport), name);
    auto session = std::make_shared<Session>(*this, connection, from);
    session->ticket = ++next_ticket_;
    waiting_[session->ticket] = session;
    ++waiting_by_address_[from];
    sessions_.insert(session);
    clients_ = static_cast<int>(sessions_.size());
    session->Start();
  }

  ServerConfig config_;
  AreaSource& source_;
  // Before io_, so it goes after it: the sessions' WebSockets live in its io_context.
  std::unique_ptr<HttpFrontend> http_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  int port_ = 0;
  AllowList allow_;
  std::set<std::shared_ptr<Session>> sessions_;
  std::map<std::uint64_t, std::shared_ptr<Session>> waiting_;  // oldest first
  std::map<std::string, std::size_t> waiting_by_address_;
  std::uint64_t next_ticket_ = 0;
  asio::steady_timer merge_timer_;
  bool merge_armed_ = false;
  Clock::time_point last_merge_{};
  std::vector<std::uint32_t> counts_;  // sessions reading each byte of the area
  std::atomic<int> clients_{0};
  std::atomic<bool> change_posted_{false};
  RefusalLog refusals_{config_.log};

  friend class Session;
};

asio::any_io_executor Session::tick_executor() { return server_.Io().get_executor(); }

void Session::Start() {
  Hello hello;
  std::optional<std::uint16_t> code;
  server_.Source().Up(code);
  hello.simulator_code = code ? *code : server_.Config().simulator_code;
  hello.flags = static_cast<std::uint8_t>((server_.Config().key ? kFlagKeyRequired : 0) |
                                          (server_.Config().allow_writes ? kFlagWritesAllowed : 0));
  MakeChallenge(challenges_.server);
  std::memcpy(hello.challenge, challenges_.server, kChallengeBytes);
  std::vector<std::uint8_t> out;
  AppendHello(hello, out);
  auto self = shared_from_this();
  connection_->LimitFrames(kMaxLoginBodyBytes);
  connection_->SetDeadline(Clock::now() + kLoginDeadline, "no login within 3 s");
  connection_->Start(
      [this](const Frame& f, std::string& reason) { return OnFrame(f, reason); },
      [this, self](const std::string& reason) {
        tick_.cancel();
        subscribe_timer_.cancel();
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

bool Session::OnLogin(const Frame& frame, std::string& reason) {
  Login login;
  if (!ParseLogin(frame, login, reason)) return false;
  std::optional<std::uint16_t> code;
  if (!server_.Source().Up(code)) {
    reason = kSourceDown;
    return false;
  }
  std::memcpy(challenges_.client, login.challenge, kChallengeBytes);
  const std::optional<Key>& key = server_.Config().key;
  if (key && !CheckProof(*key, Role::kClient, challenges_, login.proof)) {
    reason = "key refused";
    return false;
  }
  logged_in_ = true;
  server_.LeftWaiting(*this);
  rate_hz_ = login.rate_hz;
  sent_.assign(kAreaEnd, 0);
  now_.assign(kAreaEnd, 0);
  valid_ = std::make_unique<std::bitset<kAreaEnd>>();
  Welcome welcome;
  if (key) MakeProof(*key, Role::kServer, challenges_, welcome.proof);
  std::vector<std::uint8_t> out;
  AppendWelcome(welcome, out);
  connection_->Send(out);
  // Every frame from here on, both ways, is sealed under this connection's own keys.
  const SessionKeys keys = MakeSessionKeys(key ? *key : Key{}, challenges_);
  connection_->SealOutgoing(keys.server_to_client);
  connection_->OpenIncoming(keys.client_to_server);
  connection_->LimitFrames(0);
  connection_->ClearDeadline();
  server_.Log("zerafinSIM: client %s connected%s\n", connection_->Name(),
              key ? " with the key" : "");
  asio::co_spawn(server_.Io(), [self = shared_from_this()] { return self->Ticker(); },
                 asio::detached);
  asio::co_spawn(server_.Io(), [self = shared_from_this()] { return self->Heartbeat(); },
                 asio::detached);
  return true;
}

// A subscription is applied at once, unless one was applied less than kSubscribeEvery ago: then
// it waits for its turn, and a later one in the meantime replaces it.
void Session::Subscribe(std::vector<Range> ranges) {
  // Merged only when applied: a burst costs one merge.
  pending_ranges_ = std::move(ranges);
  const auto now = Clock::now();
  if (subscribe_armed_) {
    connection_->PauseReading(last_subscribe_ + kSubscribeEvery);
    return;
  }
  if (now - last_subscribe_ >= kSubscribeEvery) {
    ApplySubscription();
    return;
  }
  // Until its turn, nothing more is read from this client.
  connection_->PauseReading(last_subscribe_ + kSubscribeEvery);
  server_.LogRefusal(connection_->Name(), "subscribes more than 10 times a second; the rest wait");
  subscribe_armed_ = true;
  subscribe_timer_.expires_at(last_subscribe_ + kSubscribeEvery);
  subscribe_timer_.async_wait([this, self = shared_from_this()](const asio::error_code& ec) {
    subscribe_armed_ = false;
    if (!ec && connection_->Open()) ApplySubscription();
  });
}

void Session::ApplySubscription() {
  if (!pending_ranges_) return;
  last_subscribe_ = Clock::now();
  std::vector<Range> before = std::move(ranges_);
  ranges_ = MergeRanges(std::move(*pending_ranges_));
  pending_ranges_.reset();
  server_.SubscriptionChanged(before, ranges_);
  Poke();  // the new ranges' values go out at once
}

bool Session::OnFrame(const Frame& frame, std::string& reason) {
  if (!logged_in_) return OnLogin(frame, reason);
  switch (frame.type) {
    case FrameType::kSubscribe: {
      std::vector<Range> ranges;
      if (!ParseSubscribe(frame, ranges, reason)) return false;
      Subscribe(std::move(ranges));
      return true;
    }
    case FrameType::kWrite: {
      Chunk write;
      if (!ParseWrite(frame, write, reason)) return false;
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

// While the source is fresh, a client hears from the server at least every kHeartbeatEvery: an
// update or, when nothing changed, a heartbeat. Its cockpit shows no data once neither comes.
asio::awaitable<void> Session::Heartbeat() {
  auto self = shared_from_this();
  asio::steady_timer timer(server_.Io());
  while (connection_->Open()) {
    timer.expires_after(std::chrono::milliseconds(50));
    co_await timer.async_wait(kUseTuple);
    if (!connection_->Open()) break;
    const auto now = Clock::now();
    if (now - last_sent_ < kHeartbeatEvery || connection_->Queued() > 256 * 1024) continue;
    if (!server_.Source().Fresh()) continue;
    std::vector<std::uint8_t> out;
    AppendHeartbeat(SentMs(now), out);
    connection_->Send(out);
    last_sent_ = now;
  }
}

// Changes go out as soon as the source tells of them (Poke), at most rate_hz_ times a second:
// after a send the ticker waits out the period, then for the next poke. A source that changed
// without telling is looked at every kUntoldChangesEvery all the same.
asio::awaitable<void> Session::Ticker() {
  auto self = shared_from_this();
  const auto period = std::chrono::microseconds(1000000 / rate_hz_);
  while (connection_->Open()) {
    poked_ = false;
    if (SendChanges()) {
      tick_.expires_after(period);
      co_await tick_.async_wait(kUseTuple);
      if (!connection_->Open()) break;
      if (poked_) continue;
    }
    awaiting_change_ = true;
    tick_.expires_after(kUntoldChangesEvery);
    co_await tick_.async_wait(kUseTuple);
    awaiting_change_ = false;
  }
}

bool Session::SendChanges() {
  if (ranges_.empty() || connection_->Queued() > 256 * 1024) return false;
  std::bitset<kAreaEnd>& valid = *valid_;
  server_.Source().Copy(ranges_, now_.data());
  std::vector<Range> changed;
  for (const Range& r : ranges_) {
    for (std::uint32_t i = r.offset; i < r.offset + r.width; ++i) {
      if (valid[i] && sent_[i] == now_[i]) continue;
      if (!changed.empty() && changed.back().offset + changed.back().width + kJoinGap >= i &&
          changed.back().offset >= r.offset) {
        changed.back().width = i + 1 - changed.back().offset;
      } else {
        changed.push_back(Range{i, 1});
      }
      sent_[i] = now_[i];
      valid[i] = true;
    }
  }
  if (changed.empty()) return false;
  last_sent_ = Clock::now();
  const std::uint32_t sent_ms = SentMs(last_sent_);
  // Frames within the caps.
  std::vector<std::uint8_t> out;
  std::vector<Range> batch;
  for (Range r : changed) {
    while (r.width > 0) {
      const std::size_t room = kMaxPlainBodyBytes - UpdateBodyBytes(batch) - 4;
      if (room < 64 || batch.size() == kMaxRanges) {
        AppendUpdate(batch, now_.data(), out, sent_ms);
        batch.clear();
        continue;
      }
      const std::uint32_t take = std::min<std::uint32_t>(r.width, static_cast<std::uint32_t>(room));
      batch.push_back(Range{r.offset, take});
      r.offset += take;
      r.width -= take;
    }
  }
  if (!batch.empty()) AppendUpdate(batch, now_.data(), out, sent_ms);
  connection_->Send(out);
  return true;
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
