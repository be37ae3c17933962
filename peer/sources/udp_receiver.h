#pragma once
// A non-blocking UDP socket bound to the loopback address, for live feeds. The platform
// backend (platform/posix, platform/win32) does only what the socket calls do.

#include <memory>
#include <string>

class UdpReceiver {
 public:
  enum class Result { kPacket, kNone, kError };
  virtual ~UdpReceiver() = default;
  // Binds 127.0.0.1:port; false with an error naming the failed call.
  virtual bool Open(int port, std::string& error) = 0;
  // The next waiting datagram, without waiting. kError sets `error`.
  virtual Result Receive(std::string& packet, std::string& error) = 0;
};

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver();

// Sends one datagram to 127.0.0.1:port (what FlightGear does; used by tests and tools).
bool SendUdpToLoopback(int port, const std::string& data, std::string& error);
