#pragma once
// The network client of a cockpit zerafinSIM (--connect): keeps a connection to a server on
// its own thread, connecting again about once a second while it cannot, and hands what arrives
// to its sink.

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

// Called on the client's thread.
class ClientSink {
 public:
  virtual ~ClientSink() = default;
  virtual void Connected(std::uint16_t simulator_code) = 0;
  // `as_of_s` (the steady clock, in seconds): when the server sent it, as far as this side can
  // tell, so that a frame held up on the way counts as old.
  virtual void Update(const std::vector<Chunk>& chunks, double as_of_s) = 0;
  // The server says nothing changed: what the sink holds was current at `as_of_s`.
  virtual void Heartbeat(double as_of_s) { (void)as_of_s; }
  virtual void Disconnected() = 0;
};

struct ClientConfig {
  std::string host;
  int port = 0;
  int rate_hz = 60;
  std::optional<Key> key;
  std::FILE* log = stderr;
};

inline constexpr auto kReconnectInterval = std::chrono::milliseconds(1000);
// A connect attempt may take this long (a link with a long round trip); the next one still
// starts about kReconnectInterval after a failure.
inline constexpr auto kConnectTimeout = std::chrono::milliseconds(5000);

class NetClient {
 public:
  virtual ~NetClient() = default;
  // Replaces the subscription (sent now when connected, and after each connect). Any thread.
  virtual void Subscribe(const std::vector<Range>& ranges) = 0;
  // Sends a write when connected; dropped otherwise. Any thread.
  virtual void Write(const Chunk& write) = 0;
};

std::unique_ptr<NetClient> StartNetClient(const ClientConfig& config, ClientSink& sink);

}  // namespace net
