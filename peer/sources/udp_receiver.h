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
  // Sends one datagram from the bound socket to address:port (numeric), without waiting; a
  // datagram the system cannot take now is dropped, as on a busy network. False with an error.
  virtual bool SendTo(const std::string& address, int port, const std::string& data,
                      std::string& error) {
    (void)address, (void)port, (void)data;
    error = "this socket cannot send";
    return false;
  }
  // Also hears the IPv4 multicast group (numeric) on the system's default network.
  virtual bool JoinMulticast(const std::string& group, std::string& error) {
    (void)group;
    error = "this socket cannot join a multicast group";
    return false;
  }
  // The port it is bound to (the one the system chose when Open was given 0); 0 if unknown.
  virtual int LocalPort() const { return 0; }
};

// Opens a socket that shares its port with other programs listening to the same multicast
// group (a beacon many may hear): as Open, with the port's reuse allowed first.
std::unique_ptr<UdpReceiver> OpenSharedUdpReceiver(const std::string& address, int port,
                                                   std::string& error);

// The numeric address of a host name or address ("simpc", "192.168.1.20", "::1"), IPv4 first.
bool ResolveUdpHost(const std::string& host, std::string& address, std::string& error);

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver();

// Sends one datagram to 127.0.0.1:port (what FlightGear does; used by tests and tools).
bool SendUdpToLoopback(int port, const std::string& data, std::string& error);
