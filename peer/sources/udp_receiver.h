#pragma once
// A non-blocking UDP socket for live feeds, bound to a numeric address (127.0.0.1 unless the
// user names another). The platform backend (platform/posix, platform/win32) does only what the
// socket calls do and says who sent each datagram; whether a sender is heard is decided by the
// feed.

#include <memory>
#include <string>

// Who sent a datagram: the numeric address ("127.0.0.1", "::1"; IPv4 inside IPv6 as IPv4) and
// the port.
struct UdpSender {
  std::string address;
  int port = 0;
};

// address:port, or [address]:port for IPv6, as the logs show a sender.
inline std::string DescribeUdpSender(const UdpSender& s) {
  const bool v6 = s.address.find(':') != std::string::npos;
  return (v6 ? "[" + s.address + "]" : s.address) + ":" + std::to_string(s.port);
}

class UdpReceiver {
 public:
  enum class Result { kPacket, kNone, kError };
  virtual ~UdpReceiver() = default;
  // Binds address:port (address numeric, IPv4 or IPv6); false with an error naming the failed
  // call, or the address when it is not a numeric one.
  virtual bool Open(const std::string& address, int port, std::string& error) = 0;
  // The next waiting datagram and its sender, without waiting. kError sets `error`.
  virtual Result Receive(std::string& packet, UdpSender& sender, std::string& error) = 0;
};

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver();

// Sends one datagram to 127.0.0.1:port (what FlightGear does; used by tests and tools).
bool SendUdpToLoopback(int port, const std::string& data, std::string& error);
