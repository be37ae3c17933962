#include "peer/net/net_client.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "peer/feed_freshness.h"
#include "peer/net/net_connection.h"

namespace net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// How late a frame from the server is, from its time stamp. The two PCs' clocks differ by an
// unknown amount, so the least (arrival - stamp) seen lately stands for a frame that was not
// held up at all; one that took longer is late by the difference (a lost segment resent, a
// queue on the way). The least is kept over two windows of 30 s, so the slow drift of two
// clocks never adds up to a delay.
class Lateness {
 public:
  void Reset() { started_ = false; }
  double Late(std::uint32_t sent_ms, double now_s) {
    const auto now_ms = static_cast<std::uint32_t>(static_cast<std::int64_t>(now_s * 1000.0));
    const std::uint32_t gap = now_ms - sent_ms;
    if (!started_) {
      started_ = true;
      base_ = gap;
      current_ = previous_ = 0;
      window_s_ = now_s;
    }
    // Relative to the first gap: small numbers either way, whatever the clocks' offset.
    const auto rel = static_cast<std::int32_t>(gap - base_);
    if (now_s - window_s_ >= 30.0) {
      previous_ = current_;
      current_ = rel;
      window_s_ = now_s;
    }
    current_ = std::min(current_, rel);
    const std::int32_t least = std::min(previous_, current_);
    return (rel - least) / 1000.0;
  }

 private:
  bool started_ = false;
  std::uint32_t base_ = 0;
  std::int32_t current_ = 0, previous_ = 0;
  double window_s_ = 0;
};

class Client final : public NetClient {
 public:
  Client(const ClientConfig& config, ClientSink& sink)
      : config_(config), sink_(sink), ended_(io_) {
    name_ = (config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host) +
            ":" + std::to_string(config_.port);
    asio::co_spawn(io_, Run(), asio::detached);
    asio::co_spawn(io_, WatchFreshness(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Client() override {
    io_.stop();
    if (thread_.joinable()) thread_.join();
    if (connection_) connection_->Drop();
  }

  void Subscribe(const std::vector<Range>& ranges) override {
    asio::post(io_, [this, ranges] {
      wanted_ = ranges;
      if (welcomed_ && connection_ && connection_->Open()) {
        std::vector<std::uint8_t> out;
        AppendSubscribe(wanted_, out);
        connection_->Send(out);
      }
    });
  }

  void Write(const Chunk& write) override {
    asio::post(io_, [this, write] {
      if (welcomed_ && connection_ && connection_->Open()) {
        std::vector<std::uint8_t> out;
        AppendWrite(write, out);
        connection_->Send(out);
      }
    });
  }

 private:
  void Note(const std::string& what) {
    // The same trouble again and again is said once, until something changes.
    if (what == last_note_) return;
    last_note_ = what;
    if (config_.log != nullptr) {
      std::fprintf(config_.log, "zerafinSIM: %s\n", what.c_str());
      std::fflush(config_.log);
    }
  }

  // Said once each way: values that stopped coming while the connection stays, and their return.
  asio::awaitable<void> WatchFreshness() {
    asio::steady_timer timer(io_);
    for (;;) {
      timer.expires_after(std::chrono::milliseconds(100));
      co_await timer.async_wait(kUseTuple);
      if (!welcomed_) {
        stale_said_ = false;
        continue;
      }
      fresh_.Check(Seconds());
      const bool fresh = fresh_.Live();
      if (!fresh && !stale_said_) {
        stale_said_ = true;
        Note("nothing fresh from the server " + name_ + " for a second: the displays show no data");
      } else if (fresh && stale_said_) {
        stale_said_ = false;
        Note("fresh values from the server " + name_ + " again");
      }
    }
  }

  asio::awaitable<void> Run() {
    asio::steady_timer pause(io_);
    for (;;) {
      const auto attempt = Clock::now();
      std::string reason = co_await Connect();
      bool was_welcomed = false;
      if (connection_) {
        while (!ended_flag_) {
          ended_.expires_at(asio::steady_timer::time_point::max());
          co_await ended_.async_wait(kUseTuple);
        }
        reason = end_reason_;
        connection_->Drop();
        connection_.reset();
        if (welcomed_) {
          welcomed_ = false;
          was_welcomed = true;
          sink_.Disconnected();
          Note("lost the server " + name_ + ": " + reason + "; connecting again every second");
          last_note_ = "";
        } else {
          Note("server " + name_ + " refused this cockpit: " + reason);
        }
      } else {
        Note("cannot reach the server " + name_ + ": " + reason + "; trying every second");
      }
      // A lost session is taken up again at once (when it lasted a second); a failed attempt
      // is tried again a second after it failed, however long it took.
      pause.expires_at(was_welcomed ? attempt + kReconnectInterval
                                    : Clock::now() + kReconnectInterval);
      co_await pause.async_wait(kUseTuple);
    }
  }

  // Connects and starts the session; "" and connection_ set, or why not.
  asio::awaitable<std::string> Connect() {
    tcp::resolver resolver(io_);
    auto [rec, endpoints] = co_await resolver.async_resolve(
        config_.host, std::to_string(config_.port), kUseTuple);
    if (rec) co_return rec.message();
    tcp::socket socket(io_);
    asio::steady_timer deadline(io_);
    deadline.expires_after(kConnectTimeout);
    deadline.async_wait([&socket](const asio::error_code& ec) {
      if (!ec) {
        asio::error_code ignored;
        socket.close(ignored);
      }
    });
    auto [cec, endpoint] =
        co_await asio::async_connect(socket, endpoints, kUseTuple);
    (void)endpoint;
    deadline.cancel();
    if (cec) co_return cec == asio::error::operation_aborted || cec == asio::error::bad_descriptor
        ? std::string("no answer within 5 s")
        : cec.message();
    hello_seen_ = false;
    ended_flag_ = false;
    connection_ = std::make_shared<Connection>(std::move(socket), name_);
    connection_->LimitFrames(kMaxLoginBodyBytes);
    connection_->Start([this](const Frame& f, std::string& why) { return OnFrame(f, why); },
                       [this](const std::string& why) {
                         end_reason_ = why;
                         ended_flag_ = true;
                         ended_.cancel();
                       });
    co_return std::string();
  }

  // When a frame stamped `sent_ms` was sent, on this side's clock; the freshness follows it.
  double AsOf(std::uint32_t sent_ms) {
    const double now = Seconds();
    const double as_of = now - lateness_.Late(sent_ms, now);
    if (as_of > as_of_) {
      as_of_ = as_of;
      fresh_.Heard(as_of_);
    }
    return as_of_;
  }

  bool OnFrame(const Frame& frame, std::string& reason) {
    if (!hello_seen_) {
      Hello hello;
      if (!ParseHello(frame, hello, reason)) return false;
      const bool asks = (hello.flags & kFlagKeyRequired) != 0;
      if (asks && !config_.key) {
        reason = "the server asks for a key: start with --key-file";
        return false;
      }
      if (!asks && config_.key) {
        reason = "the server does not ask for the key, so it cannot prove that it holds it: "
                 "not trusted (start the server with the same --key-file)";
        return false;
      }
      hello_seen_ = true;
      simulator_code_ = hello.simulator_code;
      std::memcpy(challenges_.server, hello.challenge, kChallengeBytes);
      MakeChallenge(challenges_.client);
      Login login;
      login.rate_hz = static_cast<std::uint16_t>(config_.rate_hz);
      std::memcpy(login.challenge, challenges_.client, kChallengeBytes);
      if (config_.key) MakeProof(*config_.key, Role::kClient, challenges_, login.proof);
      std::vector<std::uint8_t> out;
      AppendLogin(login, out);
      connection_->Send(out);
      // Every frame after the login, both ways, is sealed under this connection's own keys.
      keys_ = MakeSessionKeys(config_.key ? *config_.key : Key{}, challenges_);
      connection_->SealOutgoing(keys_.client_to_server);
      return true;
    }
    if (!welcomed_) {
      Welcome welcome;
      if (!ParseWelcome(frame, welcome, reason)) return false;
      if (config_.key && !CheckProof(*config_.key, Role::kServer, challenges_, welcome.proof)) {
        reason = "the server did not prove that it holds the key: not trusted";
        return false;
      }
      connection_->OpenIncoming(keys_.server_to_client);
      connection_->LimitFrames(0);
      welcomed_ = true;
      fresh_ = FeedFreshness();
      lateness_.Reset();
      as_of_ = 0;
      sink_.Connected(simulator_code_);
      last_note_ = "";
      Note("connected to the server " + name_ + (config_.key ? ", which proved the key" : ""));
      std::vector<std::uint8_t> out;
      AppendSubscribe(wanted_, out);
      connection_->Send(out);
      return true;
    }
    switch (frame.type) {
      case FrameType::kUpdate: {
        std::vector<Chunk> chunks;
        std::uint32_t sent_ms = 0;
        if (!ParseUpdate(frame, chunks, reason, &sent_ms)) return false;
        const double as_of = AsOf(sent_ms);
        sink_.Update(chunks, as_of);
        return true;
      }
      case FrameType::kHeartbeat: {
        std::uint32_t sent_ms = 0;
        if (!ParseHeartbeat(frame, sent_ms, reason)) return false;
        sink_.Heartbeat(AsOf(sent_ms));
        return true;
      }
      case FrameType::kRefused: {
        Range r;
        if (!ParseRefused(frame, r, reason)) return false;
        if (!refusal_noted_) {
          refusal_noted_ = true;
          char what[128];
          std::snprintf(what, sizeof what,
                        "the server refused a write to 0x%04X: it applies no writes", r.offset);
          Note(what);
        }
        return true;
      }
      default:
        reason = "unexpected frame type " + std::to_string(static_cast<int>(frame.type));
        return false;
    }
  }

  ClientConfig config_;
  ClientSink& sink_;
  std::string name_;
  asio::io_context io_;
  asio::steady_timer ended_;
  std::thread thread_;
  std::shared_ptr<Connection> connection_;
  std::string end_reason_;
  std::string last_note_;
  std::vector<Range> wanted_;
  Challenges challenges_;
  SessionKeys keys_;
  FeedFreshness fresh_;  // the same rule as the cockpit copy's
  Lateness lateness_;
  double as_of_ = 0;
  bool stale_said_ = false;
  bool hello_seen_ = false;
  bool ended_flag_ = false;
  bool welcomed_ = false;
  bool refusal_noted_ = false;
  std::uint16_t simulator_code_ = 0;
};

}  // namespace

std::unique_ptr<NetClient> StartNetClient(const ClientConfig& config, ClientSink& sink) {
  return std::make_unique<Client>(config, sink);
}

}  // namespace net
