#pragma once
// Between the HTTP thread (Boost.Beast over Boost.Asio) and the server's (standalone Asio): the
// two Asios cannot meet in one source file, so what passes between them is plain C++ here.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_server.h"

namespace net {

// Limits of the HTTP side, before a WebSocket becomes a session (then the server's own apply).
inline constexpr std::size_t kMaxHttpConnections = 64;
inline constexpr std::size_t kMaxHttpPerAddress = 8;
inline constexpr std::size_t kMaxHttpHeaderBytes = 8 * 1024;
inline constexpr std::size_t kMaxHttpBodyBytes = 4 * 1024;  // read and thrown away
inline constexpr auto kHttpRequestDeadline = std::chrono::milliseconds(5000);
inline constexpr auto kHttpResponseDeadline = std::chrono::seconds(30);  // a page over slow Wi-Fi
inline constexpr std::uintmax_t kMaxServedFileBytes = 64 * 1024 * 1024;
inline constexpr const char* kWebSocketPath = "/net";

class HttpFrontend {
 public:
  virtual ~HttpFrontend() = default;
  virtual int Port() const = 0;
  // Stops its thread; what it served is destroyed with it.
  virtual void Stop() = 0;
};

// The file under `root` that `target` (a request's path, percent-encoded, maybe with a query)
// names, or nothing with an HTTP status and why: 400 for a path that climbs out or is malformed,
// 404 for no such file (or one whose real place is outside the folder, through a link).
struct WebPath {
  std::string file;
  int status = 200;
  std::string why;
};
WebPath ResolveWebPath(const std::string& root, const std::string& target);
// The gzip copy the build made of a served file (`file` + ".gz"), when there is one: a plain file
// inside the folder, not older than the file (a file changed since is served as it is).
std::optional<std::string> GzipCopyOf(const std::string& root, const std::string& file);
// Whether a request's Accept-Encoding takes gzip: gzip (or x-gzip) named with a weight above 0,
// or "*" above 0 and gzip not named. An empty or malformed field takes nothing but the file.
bool AcceptsGzip(std::string_view accept_encoding);
// "text/html; charset=utf-8" and the like, from the file's extension.
const char* ContentTypeOf(const std::string& file);

// How a WebSocket ended.
enum class WsEnd { kNone, kClosed, kTooBig, kText, kBroken };

// The messages read and not yet taken by the server, and the WebSocket's end.
struct WsInbox {
  std::mutex mutex;
  std::deque<std::vector<std::uint8_t>> messages;
  std::size_t front_at = 0;  // bytes of the first message already taken
  WsEnd end = WsEnd::kNone;
};

// The HTTP thread's side of one WebSocket; each call, from any thread, is carried out there.
class WsChannel {
 public:
  virtual ~WsChannel() = default;
  virtual void ReadNext() = 0;  // once the server took what the inbox had
  virtual void Write(std::shared_ptr<std::vector<std::uint8_t>> message) = 0;
  virtual void Close() = 0;
  virtual void Limit(std::size_t max_body) = 0;  // 0: the protocol's cap
};

// Called on the HTTP thread; each posts to the server's thread.
struct WsWakers {
  std::function<void()> read;             // a message came, or the end
  std::function<void(bool ok)> wrote;     // the last Write is out (or failed)
};

// A WebSocket that completed its handshake, handed to the server: it gives back its wakers.
using AdoptChannel = std::function<WsWakers(std::shared_ptr<WsInbox> inbox,
                                            std::shared_ptr<WsChannel> channel,
                                            const std::string& address, const std::string& name)>;

std::unique_ptr<HttpFrontend> StartBeastFrontend(const HttpConfig& config, const AllowList& allow,
                                                 AdoptChannel adopt, std::FILE* log,
                                                 std::string& error);

}  // namespace net
