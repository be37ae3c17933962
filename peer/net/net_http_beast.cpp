/*
 * Serves HTTP on a thread of its own, answering GET and HEAD from a web folder and turning upgrade
 * requests for one path into WebSocket links. Start binds the port and launches the thread; Accept
 * admits connections and spawns one Serve coroutine for each, which loops over requests until one
 * is refused, the connection ends or Upgrade takes the socket. After an upgrade, WsLink puts
 * incoming messages in a WsInbox and wakes the server, which answers through calls that are posted
 * back here. The connection tables and each link's flags need no lock because a single thread runs
 * the io_context; the inbox is shared between threads and has a mutex.
 */
#include "peer/net/net_http_bridge.h"

#include <utility>  // before Boost.Asio 1.74s awaitable, which uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
// Beast's inflate code (permessage-deflate, which is not turned on here) trips a false
// -Warray-bounds of mingw's GCC 12 in optimised builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace net {
namespace {

namespace bnet = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using btcp = bnet::ip::tcp;
using Clock = std::chrono::steady_clock;

// The largest WebSocket message allowed: one frame header plus its body. A max_body of 0 selects
// kMaxBodyBytes, so FrameCap(0) is kHeaderBytes + kMaxBodyBytes, not a cap of the header alone.
std::size_t FrameCap(std::size_t max_body) {
  return kHeaderBytes + (max_body == 0 ? kMaxBodyBytes : max_body);
}

// The HTTP thread's side of one WebSocket; everything here runs on that thread.
class WsLink final : public WsChannel, public std::enable_shared_from_this<WsLink> {
 public:
  WsLink(websocket::stream<beast::tcp_stream> ws, std::shared_ptr<WsInbox> inbox)
      : ws_(std::move(ws)), inbox_(std::move(inbox)) {}
  // Must run before the first DoRead: OnRead calls wakers_.read, and calling an empty
  // std::function throws.
  void SetWakers(WsWakers wakers) { wakers_ = std::move(wakers); }

  // Like the other overrides, this only queues work, so the caller's thread never touches ws_ or
  // the flags. The captured shared_from_this keeps the link alive until the handler has run.
  void ReadNext() override {
    bnet::post(ws_.get_executor(), [self = shared_from_this()] { self->DoRead(); });
  }
  // Beast allows one write in flight per stream, so the next Write has to wait for the wrote waker
  // of the last one.
  void Write(std::shared_ptr<std::vector<std::uint8_t>> message) override {
    bnet::post(ws_.get_executor(), [self = shared_from_this(), message] { self->DoWrite(message); });
  }
  void Close() override {
    bnet::post(ws_.get_executor(), [self = shared_from_this()] { self->DoClose(); });
  }
  // Replaces the login-sized cap that Upgrade sets on a new link.
  void Limit(std::size_t max_body) override {
    bnet::post(ws_.get_executor(), [self = shared_from_this(), max_body] {
      self->ws_.read_message_max(FrameCap(max_body));
    });
  }

  // Reads one message; the next once the server has taken it (ReadNext again).
  void DoRead() {
    // A ReadNext posted before the close can arrive after it; no new read may start then.
    if (closed_) return;
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnRead(ec);
    });
  }

 private:
  void DoWrite(const std::shared_ptr<std::vector<std::uint8_t>>& message) {
    if (closed_) {
      // The caller waits for an answer to each Write, so a write that comes after the close is
      // reported as failed instead of being dropped silently.
      wakers_.wrote(false);
      return;
    }
    writing_ = true;
    // The handler captures message because the buffer only points at its bytes; they must live
    // until the write completes.
    ws_.async_write(bnet::buffer(*message), [self = shared_from_this(), message](
                                                beast::error_code ec, std::size_t) {
      // Cleared before the waker runs, so the link already counts as idle when the server hears of
      // it.
      self->writing_ = false;
      self->wakers_.wrote(!ec);
    });
  }
  void DoClose() {
    // With no write pending, a second call has nothing left to do. With one pending, it only
    // repeats the socket close below, whose errors are ignored.
    if (closed_ && !writing_) return;
    // Set before either way of closing, so that DoRead and DoWrite refuse new work from here on.
    closed_ = true;
    beast::error_code ignored;
    if (writing_) {
      // A write that does not finish (a reader that stopped) holds nothing: the socket closes
      // under it, as a TCP client's does.
      beast::get_lowest_layer(ws_).socket().shutdown(btcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    // With no write in the way, the close is a polite one: a close frame, the peer's reply, then
    // the TCP socket. The handshake timeout set in Upgrade bounds the wait, and the handler keeps
    // the link alive until then.
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().shutdown(btcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }
  // Sorts the result of a read into a message, an end or an empty message. Specific errors are
  // tested before the general one, and got_binary is asked only when the read succeeded.
  void OnRead(beast::error_code ec) {
    WsEnd end = WsEnd::kNone;
    if (ec == websocket::error::message_too_big) end = WsEnd::kTooBig;
    else if (ec == websocket::error::closed || ec == http::error::end_of_stream ||
             ec == bnet::error::eof) end = WsEnd::kClosed;
    else if (ec) end = WsEnd::kBroken;
    else if (!ws_.got_binary()) end = WsEnd::kText;
    // A binary message of zero bytes is not an end, but waking the server for it would give it
    // nothing to take.
    const bool empty = end == WsEnd::kNone && buffer_.size() == 0;
    {
      // The lock covers only the change to the inbox and is released before the waker is called.
      std::lock_guard<std::mutex> lock(inbox_->mutex);
      if (end != WsEnd::kNone) {
        inbox_->end = end;
      } else if (!empty) {
        // A flat_buffer holds its bytes in one contiguous block, so this single range is the whole
        // message.
        const auto data = buffer_.cdata();
        const auto* bytes = static_cast<const std::uint8_t*>(data.data());
        inbox_->messages.emplace_back(bytes, bytes + data.size());
      }
    }
    // async_read appends to the buffer; without this, the next message would be glued to the end
    // of this one.
    buffer_.consume(buffer_.size());
    if (end != WsEnd::kNone) DoClose();
    if (empty) {  // nothing for the server: read on
      DoRead();
      return;
    }
    // Also called for an end, which the server finds in the inbox. No read is started here, so a
    // peer that sends faster than the server takes is held back until ReadNext.
    wakers_.read();
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<WsInbox> inbox_;
  WsWakers wakers_;
  beast::flat_buffer buffer_;
  bool writing_ = false;
  bool closed_ = false;
};

std::string Describe(const btcp::endpoint& e, std::string* address_out) {
  const bnet::ip::address a = e.address();
  std::string address = a.to_string();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    address = bnet::ip::make_address_v4(bnet::ip::v4_mapped, a.to_v6()).to_string();
  if (address_out) *address_out = address;
  const bool bracket = a.is_v6() && !a.to_v6().is_v4_mapped();
  return (bracket ? "[" + address + "]" : address) + ":" + std::to_string(e.port());
}

// A request's method and path for the log: printable, short, without the query.
std::string ForLog(const http::request_header<>& req) {
  std::string target(req.target());
  target = target.substr(0, target.find('?'));
  if (target.size() > 80) target = target.substr(0, 80) + "...";
  // Control characters and bytes outside ASCII become '?', so a request cannot break a log line or
  // start a new one.
  for (char& c : target) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  std::string method(req.method_string());
  if (method.size() > 16) method = method.substr(0, 16);
  for (char& c : method) {
    // Unlike in the target, a space is replaced too, since a space separates method and target in
    // the result.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return method + " " + target;
}

// A file's bytes; or why it is not served (over the size limit, unreadable).
const char* ReadServedFile(const std::string& file, std::string& body) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(0, std::ios::end);
  // A file that did not open gives -1 and is refused below, together with one over the limit,
  // before any memory is set aside for it.
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxServedFileBytes)
    return "not a file that is served";
  body.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(body.data(), size);
  // read sets the fail state when it gets fewer bytes than asked, so a file that shrank after it
  // was measured is refused, not sent with a wrong tail. Null means success.
  return in ? nullptr : "cannot be read";
}

class Frontend;

// One accepted connection. Its Serve coroutine owns it; address is the key for the per-address
// count, and name, with the port, is for the log.
struct HttpConn {
  explicit HttpConn(btcp::socket s) : stream(std::move(s)) {}
  beast::tcp_stream stream;
  std::string address, name;
  // The key in Frontend::open_; 0 means it is not counted, either not yet or no longer.
  std::uint64_t ticket = 0;
};

class Frontend final : public HttpFrontend {
 public:
  Frontend(const HttpConfig& config, const AllowList& allow, AdoptChannel adopt, std::FILE* log)
      : config_(config), allow_(allow), adopt_(std::move(adopt)), acceptor_(io_), refusals_(log) {}
  ~Frontend() override { Stop(); }
  // Stops the loop, then waits for the thread. The joinable test lets the destructor call it again
  // after an explicit Stop, or after a Start that failed. It must not be called on the HTTP
  // thread, which would be joining itself.
  void Stop() override {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  bool Start(std::string& error) {
    beast::error_code ec;
    // make_address parses numeric addresses only and looks up no names, so a host of "localhost"
    // is refused here.
    const bnet::ip::address address = bnet::ip::make_address(config_.host, ec);
    if (ec) {
      error = "cannot serve HTTP on '" + config_.host + "': not an address of this machine (" +
              ec.message() + ")";
      return false;
    }
    const btcp::endpoint endpoint(address, static_cast<unsigned short>(config_.port));
    acceptor_.open(endpoint.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec keeps the first failure for the
    // message. The option has to be set before bind to affect it.
    if (!ec) acceptor_.set_option(btcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(bnet::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "cannot serve HTTP on " + Describe(endpoint, nullptr) + ": " + ec.message();
      return false;
    }
    // Read back from the socket, because with a configured port of 0 the system chooses one.
    port_ = acceptor_.local_endpoint(ec).port();
    // Queued before the thread starts: run returns at once when an io_context has no work.
    bnet::co_spawn(io_, Accept(), bnet::detached);
    thread_ = std::thread([this] { io_.run(); });
    return true;
  }
  int Port() const override { return port_; }

 private:
  bnet::awaitable<void> Accept() {
    for (;;) {
      beast::error_code ec;
      btcp::socket socket = co_await acceptor_.async_accept(bnet::redirect_error(bnet::use_awaitable, ec));
      if (ec) {
        // Any other accept error may come straight back, as when the process is out of file
        // descriptors, so the loop pauses 100 ms instead of spinning.
        if (ec == bnet::error::operation_aborted) co_return;
        bnet::steady_timer pause(io_, std::chrono::milliseconds(100));
        co_await pause.async_wait(bnet::redirect_error(bnet::use_awaitable, ec));
        continue;
      }
      const btcp::endpoint remote = socket.remote_endpoint(ec);
      // The peer can be gone before it is looked at; dropping the socket closes it.
      if (ec) continue;
      auto conn = std::make_shared<HttpConn>(std::move(socket));
      conn->name = Describe(remote, &conn->address);
      // A refused connection gets no HTTP answer: conn is its only owner, so continue closes the
      // socket.
      if (!allow_.Allows(conn->address)) {
        refusals_.Note(conn->name, "not in --allow");
        continue;
      }
      // Checked before room is made, so an address already at its limit cannot push out the
      // connections of others. With 8 open, the ninth is refused.
      if (per_address_[conn->address] >= kMaxHttpPerAddress) {
        refusals_.Note(conn->name, std::to_string(kMaxHttpPerAddress) +
                                       " HTTP connections from this address are already open");
        continue;
      }
      // A crowd of idle connections cannot keep a browser out: the oldest makes room.
      if (open_.size() >= kMaxHttpConnections) {
        // Tickets only grow and the map is sorted by them, so begin() is the connection accepted
        // first, busy or not.
        auto oldest = open_.begin()->second.lock();
        if (oldest) {
          refusals_.Note(oldest->name, "made room for a newer connection: " +
                                           std::to_string(kMaxHttpConnections) + " were open");
          // The counts drop now, not when the coroutine notices. Closing the socket then aborts
          // its pending operation, and its own Forget finds ticket 0 and does nothing.
          Forget(*oldest);
          beast::error_code ignored;
          oldest->stream.socket().close(ignored);
        } else {
          open_.erase(open_.begin());
        }
      }
      // Incremented first, so the first ticket is 1 and 0 stays free to mean uncounted.
      conn->ticket = ++next_ticket_;
      open_[conn->ticket] = conn;
      ++per_address_[conn->address];
      bnet::co_spawn(io_, Serve(conn), bnet::detached);
    }
  }

  // Takes a connection out of both tables, once: the ticket is cleared, so later calls return at
  // the top. An address whose count reaches 0 is erased, which keeps the map from growing with
  // every client ever seen.
  void Forget(HttpConn& conn) {
    if (conn.ticket == 0) return;
    open_.erase(conn.ticket);
    auto at = per_address_.find(conn.address);
    if (at != per_address_.end() && --at->second == 0) per_address_.erase(at);
    conn.ticket = 0;
  }

  template <class Response>
  bnet::awaitable<bool> Send(HttpConn& conn, Response& res) {
    beast::error_code ec;
    // Covers the whole response. A client too slow to take it makes the write fail, and the false
    // result ends the connection. res is held by reference, so the caller must keep it until this
    // completes.
    conn.stream.expires_after(kHttpResponseDeadline);
    co_await http::async_write(conn.stream, res, bnet::redirect_error(bnet::use_awaitable, ec));
    co_return !ec;
  }

  // An error page: a line of text, and the connection closes after it.
  bnet::awaitable<void> Refuse(HttpConn& conn, http::status status, const std::string& what,
                               const std::string& why, unsigned version = 11) {
    refusals_.Note(conn.name, what + ": " + why + " (" + std::to_string(static_cast<int>(status)) + ")");
    http::response<http::string_body> res{status, version};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    // HTTP requires a 405 response to name the methods that are allowed.
    if (status == http::status::method_not_allowed) res.set(http::field::allow, "GET, HEAD");
    res.keep_alive(false);
    res.body() = why + "\n";
    res.prepare_payload();
    co_await Send(conn, res);
  }

  bnet::awaitable<void> Serve(std::shared_ptr<HttpConn> conn) {
    // Lives across requests, because one read may also bring the start of the next request. Its
    // maximum of 8192 + 4096 = 12288 bytes bounds what a client can make it hold.
    beast::flat_buffer buffer(kMaxHttpHeaderBytes + kMaxHttpBodyBytes);
    for (;;) {
      // A parser handles one message, so each request gets a fresh one.
      http::request_parser<http::string_body> parser;
      parser.header_limit(kMaxHttpHeaderBytes);
      parser.body_limit(kMaxHttpBodyBytes);
      beast::error_code ec;
      // Runs from here to the end of the request, so it also limits how long a kept-alive
      // connection may sit idle.
      conn->stream.expires_after(kHttpRequestDeadline);
      co_await http::async_read(conn->stream, buffer, parser,
                                bnet::redirect_error(bnet::use_awaitable, ec));
      // The peer left, or Accept closed the socket to make room: there is no one to answer and
      // nothing to log.
      if (ec == http::error::end_of_stream || ec == bnet::error::eof ||
          ec == bnet::error::operation_aborted || ec == bnet::error::connection_reset) break;
      if (ec == beast::error::timeout) {
        // A connection that idled out without sending a byte is normal and goes unlogged. Nothing
        // is sent in either case, as the timeout has already closed the stream.
        if (buffer.size() > 0 || parser.got_some())
          refusals_.Note(conn->name, "no whole HTTP request within 5 s");
        break;
      }
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        co_await Refuse(*conn, http::status::request_header_fields_too_large, "a request",
                        "headers over " + std::to_string(kMaxHttpHeaderBytes) + " bytes");
        break;
      }
      if (ec == http::error::body_limit) {
        // The body limit is reached after the headers were parsed, so the request can be named
        // here, unlike in the other parse failures.
        co_await Refuse(*conn, http::status::payload_too_large, ForLog(parser.get()),
                        "a body over " + std::to_string(kMaxHttpBodyBytes) + " bytes");
        break;
      }
      if (ec) {
        co_await Refuse(*conn, http::status::bad_request, "a request",
                        "not HTTP (" + ec.message() + ")");
        break;
      }
      http::request<http::string_body> req = parser.release();
      const std::string what = ForLog(req);
      if (websocket::is_upgrade(req)) {
        std::string target(req.target());
        // The query does not count: "/net?x=1" matches as well.
        if (target.substr(0, target.find('?')) != kWebSocketPath) {
          co_await Refuse(*conn, http::status::not_found, what,
                          std::string("the WebSocket is at ") + kWebSocketPath);
          break;
        }
        co_await Upgrade(conn, std::move(req));
        // Returns past the cleanup below: Upgrade has done its own Forget and moved the stream out
        // of conn.
        co_return;
      }
      if (req.method() != http::verb::get && req.method() != http::verb::head) {
        co_await Refuse(*conn, http::status::method_not_allowed, what,
                        "only GET and HEAD are served");
        break;
      }
      const WebPath path = ResolveWebPath(config_.web_root, std::string(req.target()));
      if (path.status != 200) {
        co_await Refuse(*conn, static_cast<http::status>(path.status), what, path.why,
                        req.version());
        break;
      }
      const bool keep = req.keep_alive();
      // Another request is read only if this response went out whole and the client asked to keep
      // the connection.
      if (!co_await SendFile(*conn, req, path.file, what) || !keep) break;
    }
    Forget(*conn);
    beast::error_code ignored;
    conn->stream.socket().shutdown(btcp::socket::shutdown_both, ignored);
    conn->stream.socket().close(ignored);
  }

  // A file of the web folder, or its gzip copy (F.gz beside it) for a browser that takes gzip;
  // false when the connection is to close.
  bnet::awaitable<bool> SendFile(HttpConn& conn, const http::request<http::string_body>& req,
                                 const std::string& file, const std::string& what) {
    const std::optional<std::string> gzip = GzipCopyOf(config_.web_root, file);
    const bool compressed = gzip && AcceptsGzip(req[http::field::accept_encoding]);
    std::string body;
    if (const char* why = ReadServedFile(compressed ? *gzip : file, body)) {
      co_await Refuse(conn, http::status::not_found, what, why, req.version());
      co_return false;
    }
    const auto headers = [&](auto& res) {
      // Taken from the original name even when the gzip copy is sent: the type describes the
      // content, and the encoding has a header of its own.
      res.set(http::field::content_type, ContentTypeOf(file));
      // A browser may store the file but must ask again before using it, so a changed file is
      // picked up.
      res.set(http::field::cache_control, "no-cache");
      res.set("X-Content-Type-Options", "nosniff");
      // Caches keep the two forms apart.
      if (gzip) res.set(http::field::vary, "Accept-Encoding");
      if (compressed) res.set(http::field::content_encoding, "gzip");
      res.keep_alive(req.keep_alive());
    };
    if (req.method() == http::verb::head) {
      http::response<http::empty_body> res{http::status::ok, req.version()};
      headers(res);
      // HEAD reports the length GET would send, which is why the file was read even though no body
      // follows.
      res.content_length(body.size());
      co_return co_await Send(conn, res);
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    headers(res);
    res.body() = std::move(body);
    res.prepare_payload();
    co_return co_await Send(conn, res);
  }

  // The WebSocket handshake, then the socket leaves the HTTP side for the server's sessions.
  bnet::awaitable<void> Upgrade(std::shared_ptr<HttpConn> conn, http::request<http::string_body> req) {
    // Gives up the connection's place first, so open WebSockets do not count towards the HTTP
    // limits. Only the stream is moved out of conn below; its address and name stay usable.
    Forget(*conn);
    // The WebSocket stream keeps its own timeouts, and the request deadline still set on the TCP
    // stream would otherwise cut the session off.
    conn->stream.expires_never();
    websocket::stream<beast::tcp_stream> ws(std::move(conn->stream));
    websocket::stream_base::timeout timeouts{};
    // Applies to the closing handshake too, so a peer that never answers a close frame holds the
    // link for 3 seconds at most.
    timeouts.handshake_timeout = std::chrono::seconds(3);
    timeouts.idle_timeout = websocket::stream_base::none();  // the protocol has its own
    timeouts.keep_alive_pings = false;
    ws.set_option(timeouts);
    // Until the server calls Limit, a peer can make this side buffer no more than a login needs.
    ws.read_message_max(FrameCap(kMaxLoginBodyBytes));
    ws.binary(true);
    ws.auto_fragment(false);
    beast::error_code ec;
    co_await ws.async_accept(req, bnet::redirect_error(bnet::use_awaitable, ec));
    if (ec) {
      refusals_.Note(conn->name, "a WebSocket handshake that failed (" + ec.message() + ")");
      co_return;
    }
    auto inbox = std::make_shared<WsInbox>();
    auto link = std::make_shared<WsLink>(std::move(ws), inbox);
    // Whatever adopt_ calls on the link is posted, and this coroutine occupies the only thread, so
    // those calls run after the wakers are set. Reading starts last for the same reason.
    link->SetWakers(adopt_(inbox, link, conn->address, conn->name));
    link->DoRead();
  }

  HttpConfig config_;
  AllowList allow_;
  AdoptChannel adopt_;
  // Declared before acceptor_, which is built on it and must be destroyed before it.
  bnet::io_context io_;
  btcp::acceptor acceptor_;
  std::thread thread_;
  int port_ = 0;
  RefusalLog refusals_;
  // Weak, so that being listed does not keep a connection alive after its coroutine has ended.
  std::map<std::uint64_t, std::weak_ptr<HttpConn>> open_;  // oldest first
  std::map<std::string, std::size_t> per_address_;
  std::uint64_t next_ticket_ = 0;
};

// Whether `file` lies in `folder` (both canonical).
bool Inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  // Compares whole path components, not characters: /srv/web2/a.js is not inside /srv/web,
  // although the text begins the same. The folder contains the file when all of its components
  // were matched.
  return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end();
}

// A weight of 0 ("0", "0.", "0.000"): not acceptable.
bool ZeroWeight(std::string_view q) {
  if (q.empty() || q[0] != '0') return false;
  // "0.001" has a 1 after the first character and so is not zero; for "0" the search starts at the
  // end and finds nothing.
  return q.find_first_not_of("0.", 1) == std::string_view::npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Turns a request target into a real file in steps whose order matters: cut the query, decode
// once, check each part, then resolve links and compare with the folder. Checking after decoding
// means "%2e%2e" is caught as ".." and "%2F" counts as a separator.
WebPath ResolveWebPath(const std::string& root, const std::string& target) {
  namespace fs = std::filesystem;
  WebPath out;
  // Cut before decoding, so an escaped "%3F" remains part of the file name.
  const std::string path = target.substr(0, target.find_first_of("?#"));
  if (path.empty() || path[0] != '/') {
    out.status = 400;
    out.why = "a path that does not start with /";
    return out;
  }
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    // Both digits must exist: "/a%4" has size 4 with % at 2, and 4 < 4 fails, giving 400. "%41"
    // gives 4 * 16 + 1 = 65, the letter A.
    const int hi = i + 2 < path.size() ? HexDigit(path[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(path[i + 2]) : -1;
    if (lo < 0) {
      out.status = 400;
      out.why = "a malformed %-escape";
      return out;
    }
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  fs::path relative;
  std::size_t at = 0;
  // Runs once more when at equals the size, for an empty last part; after the last part, at is
  // size + 1 and the loop ends.
  while (at <= decoded.size()) {
    const std::size_t end = std::min(decoded.find('/', at), decoded.size());
    const std::string part = decoded.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." is refused even where it would stay inside, as in "/a/../b". Backslash and colon are
    // separators or drive marks on Windows, and the explicit length of 3 keeps the NUL in the set.
    if (part == ".." || part.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
      out.status = 400;
      out.why = "a path outside the web folder";
      return out;
    }
    relative /= part;
  }
  // decoded starts with a slash, so back() is valid. "/" becomes index.html, while a folder named
  // without its final slash fails the regular-file test below and gives 404.
  if (decoded.back() == '/') relative /= "index.html";
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) {
    out.status = 404;
    out.why = "no web folder at " + root;
    return out;
  }
  const fs::path file = fs::canonical(base / relative, ec);
  if (ec || !fs::is_regular_file(file, ec)) {
    out.status = 404;
    out.why = "no such file";
    return out;
  }
  // Its real place, links followed, must lie inside the folder too.
  if (!Inside(base, file)) {
    out.status = 404;
    out.why = "a link out of the web folder";
    return out;
  }
  out.file = file.string();
  return out;
}

std::optional<std::string> GzipCopyOf(const std::string& root, const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Resolved by itself, because the copy may be a link even when the file is not, and must also
  // end up inside the folder.
  const fs::path copy = fs::canonical(file + ".gz", ec);
  if (ec || !fs::is_regular_file(copy, ec) || !Inside(base, copy)) return std::nullopt;
  const auto copy_time = fs::last_write_time(copy, ec);
  if (ec) return std::nullopt;
  const auto file_time = fs::last_write_time(file, ec);
  // Equal times are accepted; only a copy strictly older than the file is passed over.
  if (ec || copy_time < file_time) return std::nullopt;
  return copy.string();
}

bool AcceptsGzip(std::string_view accept_encoding) {
  // Optional, to tell "not named" from "named and refused", which decide differently below.
  std::optional<bool> gzip, any;
  for (const auto& coding : http::ext_list{accept_encoding}) {
    bool acceptable = true;
    for (const auto& param : coding.second) {
      if (beast::iequals(param.first, "q")) acceptable = !ZeroWeight(param.second);
    }
    if (beast::iequals(coding.first, "gzip") || beast::iequals(coding.first, "x-gzip")) {
      gzip = acceptable;
    } else if (coding.first == "*") {
      any = acceptable;
    }
  }
  // An explicit gzip entry wins over "*": "gzip;q=0, *" gives false, "*;q=0.5" gives true, and
  // "br" alone gives false.
  return gzip.value_or(any.value_or(false));
}

const char* ContentTypeOf(const std::string& file) {
  static const std::map<std::string, const char*> types = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"}, {".css", "text/css; charset=utf-8"},
      {".png", "image/png"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".txt", "text/plain; charset=utf-8"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".ttf", "font/ttf"}};
  std::string ext = std::filesystem::path(file).extension().string();
  // Lowercased so that "A.PNG" finds ".png". The cast to unsigned char is needed because tolower
  // is undefined for negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = types.find(ext);
  return at == types.end() ? "application/octet-stream" : at->second;
}

// Returns null with error filled in when the address or port cannot be used; no thread has been
// started then, so destroying the frontend has nothing to join.
std::unique_ptr<HttpFrontend> StartBeastFrontend(const HttpConfig& config, const AllowList& allow,
                                                 AdoptChannel adopt, std::FILE* log,
                                                 std::string& error) {
  auto frontend = std::make_unique<Frontend>(config, allow, std::move(adopt), log);
  if (!frontend->Start(error)) return nullptr;
  return frontend;
}

}  // namespace net
