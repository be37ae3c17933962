/*
 * Lets a WebSocket served on the HTTP thread carry a Connection as a TCP socket would. Incoming
 * messages wait in a WsInbox guarded by its mutex; outgoing bytes go to the WsChannel. The reading
 * and writing coroutines sleep on the timers of a WsWaker, and the HTTP side wakes them by posting
 * to the server's executor, so the timers and write flags need no lock. StartHttpFrontend ties
 * these together for each new WebSocket.
 */
#include "peer/net/net_http.h"

#include <cstring>

#include "peer/net/net_http_bridge.h"

// The server's side of --http: each WebSocket as a Transport on the server's io_context. The
// HTTP side itself (files, handshakes) is in net_http_beast.cpp, on its own thread.

namespace net {
namespace {

class WsCategory : public asio::error_category {
 public:
  const char* name() const noexcept override { return "websocket"; }
  std::string message(int e) const override {
    switch (static_cast<WsEnd>(e)) {
      case WsEnd::kTooBig: return "a WebSocket message over the limit";
      case WsEnd::kText: return "a text message on the WebSocket (frames travel in binary ones)";
      default: return "the WebSocket broke";
    }
  }
};
// A normal close becomes eof, the code that Connection reports as closed by the other side. The
// category is static because an error_code keeps only a pointer to it.
asio::error_code ErrorOf(WsEnd end) {
  static const WsCategory category;
  if (end == WsEnd::kClosed) return asio::error::eof;
  return asio::error_code(static_cast<int>(end), category);
}

// Timers on the server's io_context that the HTTP thread wakes (by posting there).
struct WsWaker {
  explicit WsWaker(const asio::any_io_executor& e) : read_wake(e), write_wake(e) {}
  asio::steady_timer read_wake;
  asio::steady_timer write_wake;
  bool write_done = false;
  bool write_ok = false;
};

class WsTransport final : public Transport {
 public:
  WsTransport(std::shared_ptr<WsChannel> channel, asio::any_io_executor server,
              std::shared_ptr<WsInbox> inbox, std::shared_ptr<WsWaker> waker)
      : channel_(std::move(channel)), server_(std::move(server)), inbox_(std::move(inbox)),
        waker_(std::move(waker)) {}

  asio::any_io_executor Executor() override { return server_; }

  asio::awaitable<Result> ReadSome(asio::mutable_buffer buffer) override {
    for (;;) {
      std::size_t taken = 0;
      bool drained = false;
      WsEnd end = WsEnd::kNone;
      {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        if (!inbox_->messages.empty()) {
          std::vector<std::uint8_t>& front = inbox_->messages.front();
          // A message larger than the buffer is handed over in parts: with room for 16384 bytes,
          // 20000 bytes give 16384, then 3616, and front_at returns to 0 when the message is
          // popped.
          taken = std::min(buffer.size(), front.size() - inbox_->front_at);
          std::memcpy(buffer.data(), front.data() + inbox_->front_at, taken);
          inbox_->front_at += taken;
          if (inbox_->front_at == front.size()) {
            inbox_->messages.pop_front();
            inbox_->front_at = 0;
            // The next read is asked for only when the inbox has run empty and no end is recorded;
            // the call itself is made below, after the lock is released.
            drained = inbox_->messages.empty() && inbox_->end == WsEnd::kNone;
          }
        } else {
          // The end is looked at only when no messages are left, so those that came before a close
          // are still delivered.
          end = inbox_->end;
        }
      }
      if (taken > 0) {
        if (drained) channel_->ReadNext();
        co_return Result{asio::error_code(), taken};
      }
      if (end != WsEnd::kNone) co_return Result{ErrorOf(end), 0};
      // A wake is posted to this same executor, so it cannot run between the look at the inbox and
      // the wait. One that came for a message already taken only causes another pass of the loop.
      waker_->read_wake.expires_at(asio::steady_timer::time_point::max());
      co_await waker_->read_wake.async_wait(kUseTuple);
    }
  }

  // Each write is one binary message: whole frames, as the connection queued them.
  asio::awaitable<Result> Write(asio::const_buffer bytes) override {
    const auto* data = static_cast<const std::uint8_t*>(bytes.data());
    // Cleared before the channel gets the bytes, as the answer to this write sets it.
    waker_->write_done = false;
    channel_->Write(std::make_shared<std::vector<std::uint8_t>>(data, data + bytes.size()));
    while (!waker_->write_done) {
      waker_->write_wake.expires_at(asio::steady_timer::time_point::max());
      co_await waker_->write_wake.async_wait(kUseTuple);
    }
    if (!waker_->write_ok) co_return Result{asio::error::connection_reset, 0};
    co_return Result{asio::error_code(), bytes.size()};
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    channel_->Close();
  }
  void LimitMessages(std::size_t max_body) override { channel_->Limit(max_body); }
  std::size_t Available() override {
    std::lock_guard<std::mutex> lock(inbox_->mutex);
    std::size_t bytes = 0;
    for (const auto& m : inbox_->messages) bytes += m.size();
    // front_at counts the bytes of the first message already taken: after 16384 of 20000, 3616 are
    // left. With an empty inbox both terms are 0.
    return bytes - inbox_->front_at;
  }

 private:
  std::shared_ptr<WsChannel> channel_;
  asio::any_io_executor server_;
  std::shared_ptr<WsInbox> inbox_;
  std::shared_ptr<WsWaker> waker_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<HttpFrontend> StartHttpFrontend(const HttpConfig& config, const AllowList& allow,
                                                asio::any_io_executor server_executor,
                                                AdoptWebSocket adopt, std::FILE* log,
                                                std::string& error) {
  return StartBeastFrontend(
      config, allow,
      [server_executor, adopt](std::shared_ptr<WsInbox> inbox, std::shared_ptr<WsChannel> channel,
                               const std::string& address, const std::string& name) {
        auto waker = std::make_shared<WsWaker>(server_executor);
        // The callbacks hold the waker weakly: it goes with its transport, and a wake that runs
        // after that finds nothing and does nothing.
        std::weak_ptr<WsWaker> weak = waker;
        adopt(std::make_unique<WsTransport>(std::move(channel), server_executor, std::move(inbox),
                                            waker),
              address, name);
        WsWakers wakers;
        wakers.read = [server_executor, weak] {
          asio::post(server_executor, [weak] {
            if (auto w = weak.lock()) w->read_wake.cancel();
          });
        };
        wakers.wrote = [server_executor, weak](bool ok) {
          asio::post(server_executor, [weak, ok] {
            if (auto w = weak.lock()) {
              w->write_done = true;
              w->write_ok = ok;
              w->write_wake.cancel();
            }
          });
        };
        return wakers;
      },
      log, error);
}

}  // namespace net
