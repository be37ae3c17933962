#pragma once
// The relay: serves the network from the local link peer (the simulator's interface module, or
// a local zerafinSIM), as a client of that peer. It reads from the peer only what its clients
// have asked for, one exchange per batch, and carries on when the peer goes away and comes back.

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "peer/net/net_server.h"

namespace net {

struct RelayConfig {
  ServerConfig server;
  std::string window_class;  // talk only to the peer of this window class; empty: either
  int rate_hz = 60;          // read the peer at most this often
};

class RelayArea;

class Relay {
 public:
  Relay();
  ~Relay();
  // Starts serving the network; false with `error` when the server cannot listen.
  bool Start(const RelayConfig& config, std::string& error);
  int Port() const { return server_->Port(); }
  int HttpPort() const { return server_->HttpPort(); }
  // Reads the peer and passes the clients' writes on, at the configured rate, until `stop`
  // turns true. Says on `log` each time the peer comes or goes.
  void Run(const volatile std::sig_atomic_t& stop, std::FILE* log);

 private:
  RelayConfig config_;
  std::unique_ptr<RelayArea> area_;
  std::unique_ptr<NetServer> server_;
};

}  // namespace net
