#pragma once
// One TCP connection of the network protocol, on an io_context run by one thread: frames in
// (length-checked as they come), frames out (queued, written in order), and the link's own
// time-outs: a ping after a second of quiet, the end after three seconds of silence.

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_protocol.h"

namespace net {

// Awaited operations give their error code as a value rather than throwing.
inline constexpr auto kUseTuple = asio::experimental::as_tuple(asio::use_awaitable);

inline constexpr auto kPingAfter = std::chrono::milliseconds(1000);
inline constexpr auto kSilentLimit = std::chrono::milliseconds(3000);
inline constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;  // a client that reads no more

// What a connection's bytes travel on: a TCP socket (--listen), or a WebSocket of --http whose
// binary messages carry the same frames. Used from the connection's io_context only.
class Transport {
 public:
  using Result = std::tuple<asio::error_code, std::size_t>;
  virtual ~Transport() = default;
  virtual asio::any_io_executor Executor() = 0;
  // Some bytes (at least one) or an error; asio::error::eof when the other side closed.
  virtual asio::awaitable<Result> ReadSome(asio::mutable_buffer buffer) = 0;
  // All of `bytes`, or an error.
  virtual asio::awaitable<Result> Write(asio::const_buffer bytes) = 0;
  virtual void Close() = 0;
  // Bytes that came and wait unread.
  virtual std::size_t Available() = 0;
  // The largest message the other side may send from now on (a WebSocket's; 0: the protocol's).
  virtual void LimitMessages(std::size_t max_body) { (void)max_body; }
};

std::unique_ptr<Transport> MakeTcpTransport(asio::ip::tcp::socket socket);

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;
  // Each whole frame; the handler returns false (with a reason) to close the connection.
  using FrameHandler = std::function<bool(const Frame&, std::string& reason)>;
  // Called once when the connection has ended, with why.
  using EndHandler = std::function<void(const std::string& reason)>;
  // Bytes as they came, for an owner that reads and makes the frames itself (the client's
  // session); it closes the connection through Close or CloseAfter.
  using BytesHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;
  // The bytes of a frame the connection sends of itself (a ping, a bye), from such an owner.
  using PingMaker = std::function<std::vector<std::uint8_t>()>;
  using ByeMaker = std::function<std::vector<std::uint8_t>(const std::string& reason)>;

  Connection(asio::ip::tcp::socket socket, std::string name);
  Connection(std::unique_ptr<Transport> transport, std::string name);
  const std::string& Name() const { return name_; }
  bool Open() const { return open_; }

  void Start(FrameHandler on_frame, EndHandler on_end);
  // Starts with the frames made and read by the owner: Send queues its bytes as they are, and
  // the watchdog's pings and Close's bye come from `ping` and `bye`.
  void StartBytes(BytesHandler on_bytes, EndHandler on_end, PingMaker ping, ByeMaker bye);
  // Whole frames; sealed when SealOutgoing was called.
  void Send(const std::vector<std::uint8_t>& bytes);
  // From now on each frame sent carries a sequence number and a MAC under `key`...
  void SealOutgoing(const Key& key) { sealer_.emplace(key); }
  // ...and each frame read must carry them, or the connection ends with the reason.
  void OpenIncoming(const Key& key) { opener_.emplace(key); }
  // Caps the length of frames read (the handshake's are short; 0: the protocol's cap).
  void LimitFrames(std::size_t max_body) {
    reader_.Limit(max_body);
    transport_->LimitMessages(max_body);
  }
  // Ends the connection with `reason` at `when` unless ClearDeadline comes first (a login that
  // takes too long, however little trickles in).
  void SetDeadline(Clock::time_point when, std::string reason) {
    deadline_ = when;
    deadline_reason_ = std::move(reason);
  }
  void ClearDeadline() { deadline_.reset(); }
  // Reads nothing more from the socket before `until` (a peer that sends faster than it may is
  // held back by TCP itself, rather than costing this thread each frame).
  void PauseReading(Clock::time_point until) {
    if (until > read_after_) read_after_ = until;
  }
  // Sends a bye with the reason, then closes once it is written (or at once when the queue is
  // stuck). The end handler gets the reason.
  void Close(const std::string& reason, bool say_bye = true);
  // Sends `last` (the owner's bye, or nothing), then closes once it is written; the end handler
  // gets the reason.
  void CloseAfter(const std::vector<std::uint8_t>& last, const std::string& reason);
  // Forgets the handlers without calling them (the io_context has stopped for good).
  void Drop() {
    on_frame_ = nullptr;
    on_bytes_ = nullptr;
    on_end_ = nullptr;
  }
  std::size_t Queued() const { return queued_.size() + in_flight_.size(); }
  std::uint64_t BytesSent() const { return bytes_sent_; }
  double SecondsOpen() const { return std::chrono::duration<double>(Clock::now() - opened_).count(); }

 private:
  asio::awaitable<void> Reader();
  asio::awaitable<void> Writer();
  asio::awaitable<void> Watchdog();
  void Finish(const std::string& reason);
  void Queue(const std::uint8_t* bytes, std::size_t size);
  void Spawn();
  // The frames read by the connection itself (Start), or handed on as bytes (StartBytes).
  void Frames(const std::uint8_t* bytes, std::size_t size);

  std::unique_ptr<Transport> transport_;
  std::string name_;
  asio::steady_timer wake_writer_;
  FrameHandler on_frame_;
  BytesHandler on_bytes_;
  PingMaker make_ping_;
  ByeMaker make_bye_;
  EndHandler on_end_;
  FrameReader reader_;
  std::optional<FrameSealer> sealer_;
  std::optional<FrameOpener> opener_;
  std::optional<Clock::time_point> deadline_;
  Clock::time_point read_after_{};
  std::string deadline_reason_;
  std::vector<std::uint8_t> queued_, in_flight_;
  Clock::time_point last_in_, last_out_;
  Clock::time_point opened_ = Clock::now();
  std::uint64_t bytes_sent_ = 0;
  bool open_ = true;
  bool closing_ = false;
  std::string close_reason_;
};

}  // namespace net
