#pragma once
// The peer's side of the link transport: a window of class UIPCMAIN or FS98MAIN on Windows,
// a Unix socket named after the class on Linux. The platform backend receives a request,
// finds the client's shared block and hands it to the handler, then sends the reply.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Called for each request with the client's mapped block. Returns the reply value, or nothing
// to leave the request unanswered (the client's send then times out).
using RequestHandler =
    std::function<std::optional<std::uintptr_t>(std::uint8_t* block, std::size_t block_bytes)>;

class PeerServer {
 public:
  virtual ~PeerServer() = default;
  // Starts serving under the window class; false with an error text naming the failed call.
  virtual bool Listen(const std::string& window_class, std::string& error) = 0;
  // Waits up to timeout_ms for requests and handles those that arrive; false on a fatal error.
  // A backend may go on calling the handler of the latest call between calls and from several
  // threads at once (the Linux one does), so it must be safe for that and outlive the server.
  virtual bool ServeFor(int timeout_ms, const RequestHandler& handler, std::string& error) = 0;
};

std::unique_ptr<PeerServer> MakePlatformPeerServer();
