#pragma once
// The browser's door to a network server (--http): static files from the install's web folder,
// and at /net a WebSocket whose binary messages carry the frames of the network protocol. Runs
// on a thread of its own; each WebSocket is handed to the server as one more Transport, so its
// session is the same as a TCP client's (login, subscriptions, writes, limits).

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "peer/net/net_access.h"
#include "peer/net/net_connection.h"
#include "peer/net/net_http_bridge.h"
#include "peer/net/net_server.h"

namespace net {

// Called on the HTTP thread with each WebSocket that completed its handshake: its transport
// (whose executor is the server's), and the peer's address and name ("127.0.0.1:5000").
using AdoptWebSocket = std::function<void(std::unique_ptr<Transport> transport,
                                          const std::string& address, const std::string& name)>;

std::unique_ptr<HttpFrontend> StartHttpFrontend(const HttpConfig& config, const AllowList& allow,
                                                asio::any_io_executor server_executor,
                                                AdoptWebSocket adopt, std::FILE* log,
                                                std::string& error);

}  // namespace net
