/*
 * Moves frames over a Transport with three coroutines on one executor. The reader passes arriving
 * bytes to Frames, the writer sends what Send and CloseAfter have queued, and the watchdog tests
 * the time limits. They share the queues and the flags open_ and closing_ without a lock, so calls
 * must come from the same thread. Once closing_ is set, Send adds nothing more but what is queued
 * still goes out; open_ turns false in Finish, which closes the transport and tells the owner.
 */
#include "peer/net/net_connection.h"

#include <algorithm>

namespace net {

namespace {

class TcpTransport final : public Transport {
 public:
  explicit TcpTransport(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
    asio::error_code ec;
    // Small frames go out at once instead of waiting for earlier ones to be acknowledged.
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  }
  asio::any_io_executor Executor() override { return socket_.get_executor(); }
  asio::awaitable<Result> ReadSome(asio::mutable_buffer buffer) override {
    co_return co_await socket_.async_read_some(buffer, kUseTuple);
  }
  asio::awaitable<Result> Write(asio::const_buffer bytes) override {
    co_return co_await asio::async_write(socket_, bytes, kUseTuple);
  }
  std::size_t Available() override {
    asio::error_code ec;
    return socket_.available(ec);
  }
  void Close() override {
    asio::error_code ec;
    // Closing also cancels pending reads and writes, so suspended coroutines wake with an error.
    // Errors here are ignored: the socket may be broken already.
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

 private:
  asio::ip::tcp::socket socket_;
};

}  // namespace

std::unique_ptr<Transport> MakeTcpTransport(asio::ip::tcp::socket socket) {
  return std::make_unique<TcpTransport>(std::move(socket));
}

Connection::Connection(asio::ip::tcp::socket socket, std::string name)
    : Connection(MakeTcpTransport(std::move(socket)), std::move(name)) {}

Connection::Connection(std::unique_ptr<Transport> transport, std::string name)
    : transport_(std::move(transport)),
      name_(std::move(name)),
      wake_writer_(transport_->Executor()),
      last_in_(Clock::now()),
      last_out_(Clock::now()) {}

void Connection::Start(FrameHandler on_frame, EndHandler on_end) {
  on_frame_ = std::move(on_frame);
  on_end_ = std::move(on_end);
  Spawn();
}

void Connection::StartBytes(BytesHandler on_bytes, EndHandler on_end, PingMaker ping, ByeMaker bye) {
  on_bytes_ = std::move(on_bytes);
  on_end_ = std::move(on_end);
  make_ping_ = std::move(ping);
  make_bye_ = std::move(bye);
  Spawn();
}

void Connection::Spawn() {
  // Each lambda holds the connection until its coroutine starts and takes its own self, so the
  // object lives as long as one of the three runs. It must therefore be owned by a shared_ptr
  // before Start or StartBytes.
  auto self = shared_from_this();
  wake_writer_.expires_at(asio::steady_timer::time_point::max());
  asio::co_spawn(transport_->Executor(), [self] { return self->Reader(); }, asio::detached);
  asio::co_spawn(transport_->Executor(), [self] { return self->Writer(); }, asio::detached);
  asio::co_spawn(transport_->Executor(), [self] { return self->Watchdog(); }, asio::detached);
}

void Connection::Send(const std::vector<std::uint8_t>& bytes) {
  if (!open_ || closing_) return;
  // No bye in this case: it would wait behind the backlog that the other side does not read.
  if (Queued() + bytes.size() > kMaxQueuedBytes) {
    Close("it reads too slowly (over " + std::to_string(kMaxQueuedBytes >> 20) + " MiB queued)",
          false);
    return;
  }
  Queue(bytes.data(), bytes.size());
  wake_writer_.cancel();
}

void Connection::Queue(const std::uint8_t* bytes, std::size_t size) {
  if (!sealer_) {
    queued_.insert(queued_.end(), bytes, bytes + size);
    return;
  }
  // Frame by frame: each gets its seal.
  std::size_t at = 0;
  while (at + kHeaderBytes <= size) {
    // The body's length stands at the start of the header, low byte first: 5, 1, 0, 0 means 5 +
    // 256 = 261 bytes after the header.
    const std::size_t body = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                             (static_cast<std::size_t>(bytes[at + 3]) << 24);
    const std::size_t end = std::min(size, at + kHeaderBytes + body);
    const std::size_t start = queued_.size();
    queued_.insert(queued_.end(), bytes + at, bytes + end);
    sealer_->Seal(queued_, start);
    at = end;
  }
}

void Connection::Close(const std::string& reason, bool say_bye) {
  if (!open_ || closing_) return;
  if (say_bye) {
    std::vector<std::uint8_t> bye;
    if (make_bye_) {
      bye = make_bye_(reason);
    } else {
      AppendBye(reason, bye);
    }
    CloseAfter(bye, reason);
  } else {
    Finish(reason);
  }
}

void Connection::CloseAfter(const std::vector<std::uint8_t>& last, const std::string& reason) {
  if (!open_ || closing_) return;
  // Queued before closing_ is set, as Send refuses everything afterwards; this keeps the bye last.
  Queue(last.data(), last.size());
  closing_ = true;
  close_reason_ = reason;
  wake_writer_.cancel();
}

void Connection::Finish(const std::string& reason) {
  if (!open_) return;
  open_ = false;
  transport_->Close();
  wake_writer_.cancel();
  if (on_end_) {
    // Moved out first: the handler may call Drop, which would otherwise destroy the function while
    // it runs.
    EndHandler end = std::move(on_end_);
    on_end_ = nullptr;
    on_frame_ = nullptr;
    on_bytes_ = nullptr;
    end(reason);
  }
}

asio::awaitable<void> Connection::Reader() {
  auto self = shared_from_this();
  std::uint8_t buffer[16 * 1024];
  asio::steady_timer pause(transport_->Executor());
  while (open_) {
    if (read_after_ > Clock::now()) {
      pause.expires_at(read_after_);
      co_await pause.async_wait(kUseTuple);
      if (!open_) break;
    }
    auto [ec, n] = co_await transport_->ReadSome(asio::buffer(buffer));
    // Finish may have run while the read was suspended; its result then belongs to a connection
    // already reported as ended.
    if (!open_) break;
    if (ec) {
      Finish(ec == asio::error::eof ? "closed by the other side" : ec.message());
      break;
    }
    last_in_ = Clock::now();
    if (closing_) continue;  // what comes after our bye is not read
    Frames(buffer, n);
  }
}

void Connection::Frames(const std::uint8_t* bytes, std::size_t size) {
  if (on_bytes_) {
    on_bytes_(bytes, size);
    return;
  }
  reader_.Feed(bytes, size);
  Frame frame;
  std::string error;
  for (;;) {
    // Frames are taken one at a time, so an OpenIncoming made by the handler applies to the next
    // frame, even one that came in the same read.
    const FrameReader::Result r = reader_.Next(frame, error);
    if (r == FrameReader::Result::kNeedMore) break;
    if (r == FrameReader::Result::kBad) {
      Close(error);
      break;
    }
    // Done before the type is looked at, so pings and byes need a valid seal too.
    if (opener_ && !opener_->Open(frame, error)) {
      Close(error);
      break;
    }
    if (frame.type == FrameType::kPing) continue;
    if (frame.type == FrameType::kBye) {
      std::string reason, why;
      Finish(ParseBye(frame, reason, why) ? "it said: " + reason : why);
      break;
    }
    if (!on_frame_ || !on_frame_(frame, error)) {
      Close(error);
      break;
    }
    if (!open_ || closing_) break;
  }
}

asio::awaitable<void> Connection::Writer() {
  auto self = shared_from_this();
  while (open_) {
    if (queued_.empty()) {
      if (closing_) {
        Finish(close_reason_);
        break;
      }
      wake_writer_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_writer_.async_wait(kUseTuple);
      continue;
    }
    // Send keeps adding to queued_ during the write, so the bytes being written are swapped into a
    // vector of their own that stays unchanged until the write ends.
    in_flight_.swap(queued_);
    auto [ec, n] = co_await transport_->Write(asio::buffer(in_flight_));
    bytes_sent_ += n;
    in_flight_.clear();
    if (ec) {
      Finish(ec.message());
      break;
    }
    last_out_ = Clock::now();
  }
}

asio::awaitable<void> Connection::Watchdog() {
  auto self = shared_from_this();
  asio::steady_timer timer(transport_->Executor());
  while (open_) {
    // The limits are tested at each tick, so one is noticed up to about 200 ms late.
    timer.expires_after(std::chrono::milliseconds(200));
    co_await timer.async_wait(kUseTuple);
    if (!open_) break;
    const auto now = Clock::now();
    if (deadline_ && now >= *deadline_) {
      Close(deadline_reason_);
      deadline_.reset();
      continue;
    }
    // Bytes waiting unread are not silence: after this process was held up (stopped, swapped
    // out), the watchdog may run before the reader.
    if (now - last_in_ > kSilentLimit && transport_->Available() == 0) {
      // A stuck bye does not hold the connection either.
      Finish(closing_ ? close_reason_ : "silent for 3 s");
      break;
    }
    if (!closing_ && Queued() == 0 && now - last_out_ > kPingAfter) {
      std::vector<std::uint8_t> ping;
      if (make_ping_) {
        ping = make_ping_();
      } else {
        AppendEmpty(FrameType::kPing, ping);
      }
      Send(ping);
      // Set here too, so an owner that gives no ping bytes is not asked again at every tick.
      last_out_ = now;
    }
  }
}

}  // namespace net
