/*
 * Runs one thread whose io_context carries a cockpit's session with a server. Run connects, hands
 * the socket to a Connection, sleeps until that ends, then starts over. Arriving bytes go to the
 * session, and Flush passes what the session has to say back to the connection. Session,
 * connection and flags belong to that thread and have no lock, so Subscribe and Write post their
 * work to it.
 */
#include "peer/net/net_client.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "peer/net/net_connection.h"
#include "peer/net/net_session.h"

namespace net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

class Client final : public NetClient {
 public:
  Client(const ClientConfig& config, ClientSink& sink)
      : config_(config), session_(SessionOf(config), sink), ended_(io_) {
    session_.on_note = [log = config_.log](const std::string& line) {
      if (log == nullptr) return;
      std::fprintf(log, "zerafinSIM: %s\n", line.c_str());
      std::fflush(log);
    };
    asio::co_spawn(io_, Run(), asio::detached);
    asio::co_spawn(io_, WatchFreshness(), asio::detached);
    // Started last, once every member is built and both coroutines are queued; they first run on
    // this thread.
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Client() override {
    // The order matters: once the thread is joined no handler can run, so connection_ may be
    // touched here. Drop then clears the byte and end callbacks, which point to this object.
    io_.stop();
    if (thread_.joinable()) thread_.join();
    if (connection_) connection_->Drop();
  }

  void Subscribe(const std::vector<Range>& ranges) override {
    asio::post(io_, [this, ranges] {
      session_.Subscribe(ranges);
      Flush();
    });
  }

  void Write(const Chunk& write) override {
    asio::post(io_, [this, write] {
      session_.Write(write);
      Flush();
    });
  }

 private:
  static SessionConfig SessionOf(const ClientConfig& config) {
    SessionConfig s;
    s.rate_hz = config.rate_hz;
    s.key = config.key;
    // A colon in the host means an IPv6 address, which gets brackets so that its own colons stay
    // apart from the one before the port.
    s.name = (config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host) +
             ":" + std::to_string(config.port);
    return s;
  }

  // What the session has to send goes out; a session that ended closes the connection once its
  // bye is out.
  void Flush() {
    if (!connection_ || !connection_->Open()) {
      session_.TakeOutgoing();
      return;
    }
    std::vector<std::uint8_t> out = session_.TakeOutgoing();
    if (session_.Ended()) {
      // Called even with nothing left to send: the end must still reach Run through the end
      // handler.
      connection_->CloseAfter(out, session_.EndReason());
    } else if (!out.empty()) {
      connection_->Send(out);
    }
  }

  // Said once each way: values that stopped coming while the connection stays, and their return.
  asio::awaitable<void> WatchFreshness() {
    asio::steady_timer timer(io_);
    for (;;) {
      timer.expires_after(std::chrono::milliseconds(100));
      co_await timer.async_wait(kUseTuple);
      session_.Tick(Seconds());
    }
  }

  asio::awaitable<void> Run() {
    asio::steady_timer pause(io_);
    for (;;) {
      const auto attempt = Clock::now();
      std::string reason = co_await Connect();
      bool was_welcomed = false;
      if (connection_) {
        // The timer has no due time and serves as a signal: the end handler sets the flag and
        // cancels it. Testing the flag first catches an end that came before the wait began, whose
        // cancel woke nobody.
        while (!ended_flag_) {
          ended_.expires_at(asio::steady_timer::time_point::max());
          co_await ended_.async_wait(kUseTuple);
        }
        reason = end_reason_;
        connection_->Drop();
        connection_.reset();
        if (session_.Lost()) {
          was_welcomed = true;
          session_.Note("lost the server " + name_ + ": " + reason + "; connecting again every second");
          session_.ForgetLastNote();
        } else {
          session_.Note("server " + name_ + " refused this cockpit: " + reason);
        }
      } else {
        session_.Note("cannot reach the server " + name_ + ": " + reason + "; trying every second");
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
    // Closing the socket is what stops a connect that takes too long. The limit starts after the
    // name is resolved and covers all the addresses tried together.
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
    // Both codes can come from the deadline's close, so they are reported as a time-out.
    if (cec) co_return cec == asio::error::operation_aborted || cec == asio::error::bad_descriptor
        ? std::string("no answer within 5 s")
        : cec.message();
    ended_flag_ = false;
    session_.Begin();
    connection_ = std::make_shared<Connection>(std::move(socket), name_);
    connection_->StartBytes(
        [this](const std::uint8_t* data, std::size_t size) {
          session_.Receive(data, size, Seconds());
          Flush();
        },
        [this](const std::string& why) {
          end_reason_ = why;
          ended_flag_ = true;
          ended_.cancel();
        },
        [this] {
          session_.Ping();
          return session_.TakeOutgoing();
        },
        [this](const std::string& why) {
          session_.Close(why);
          return session_.TakeOutgoing();
        });
    co_return std::string();
  }

  ClientConfig config_;
  std::string name_ = SessionOf(config_).name;
  ClientSession session_;
  asio::io_context io_;
  asio::steady_timer ended_;
  std::thread thread_;
  std::shared_ptr<Connection> connection_;
  std::string end_reason_;
  bool ended_flag_ = false;
};

}  // namespace

std::unique_ptr<NetClient> StartNetClient(const ClientConfig& config, ClientSink& sink) {
  return std::make_unique<Client>(config, sink);
}

}  // namespace net
