#pragma once
// The network server of a zerafinSIM (--listen, relay): serves a data area to cockpit PCs on
// its own thread. Each client gets the changes of the ranges it subscribed to as soon as the
// source tells of them (NetServer::Changed), at most at the client's rate.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_protocol.h"

namespace net {

// What the server serves. Called on the server's thread.
class AreaSource {
 public:
  virtual ~AreaSource() = default;
  // Copies the bytes of `ranges` into `area` (kAreaEnd bytes) at their offsets.
  virtual void Copy(const std::vector<Range>& ranges, std::uint8_t* area) = 0;
  // A client's write (only when writes are allowed).
  virtual void Write(const Chunk& write) = 0;
  // The union of every client's ranges, merged, after each change of a subscription.
  virtual void Subscribed(const std::vector<Range>& ranges) { (void)ranges; }
  // Whether there are values to serve (a relay's simulator may be gone), and the simulator
  // code to show; nothing gives the server's configured code. While it is down the server
  // welcomes nobody and ends the sessions it has, so their cockpits show no data.
  virtual bool Up(std::optional<std::uint16_t>& simulator_code) {
    (void)simulator_code;
    return true;
  }
  // Whether what Copy gives is current (a relay's simulator may have stopped answering): only
  // then do the clients get heartbeats, so a stall shows as no data on every cockpit.
  virtual bool Fresh() { return true; }
};

// Limits before the login, so no one without the key ties the server up.
inline constexpr std::size_t kMaxWaiting = 64;            // connections not logged in yet
inline constexpr std::size_t kMaxWaitingPerAddress = 8;   // of them from one address
inline constexpr auto kLoginDeadline = std::chrono::milliseconds(3000);  // from the accept
// Updates or a heartbeat reach each client at least this often while the source is fresh.
inline constexpr auto kHeartbeatEvery = std::chrono::milliseconds(200);
// Changes a source did not tell of (Changed) reach the clients within this.
inline constexpr auto kUntoldChangesEvery = std::chrono::milliseconds(250);
// A client's subscriptions are applied at most this often; the last of a burst wins.
inline constexpr auto kSubscribeEvery = std::chrono::milliseconds(100);

// The browser's door (--http): static files and the protocol over a WebSocket.
struct HttpConfig {
  std::string host;
  int port = 0;          // 0: any free port (tests)
  std::string web_root;  // the folder whose files are served
};

struct ServerConfig {
  std::string host;  // the address to bind; empty: no TCP clients (only --http's)
  int port = 0;      // 0: any free port (tests)
  std::vector<std::string> allow;
  std::optional<Key> key;
  bool allow_writes = false;
  std::uint16_t simulator_code = 6;
  std::FILE* log = stderr;  // refusals and ends of connections
  std::optional<HttpConfig> http;
};

class NetServer {
 public:
  virtual ~NetServer() = default;
  virtual int Port() const = 0;
  virtual int Clients() const = 0;
  // The port of --http (0 without it).
  virtual int HttpPort() const { return 0; }
  // The source's values changed (from any thread): each client gets them now, or as soon as its
  // rate allows, rather than at a tick.
  virtual void Changed() = 0;
};

// Binds and starts serving; nothing and an error when the address cannot be used.
std::unique_ptr<NetServer> StartNetServer(const ServerConfig& config, AreaSource& source,
                                          std::string& error);

}  // namespace net
