// The live feeds' UDP socket on Linux (peer/sources/udp_receiver.h).
//
// Implements: a non-blocking datagram socket bound to a numeric IPv4 or IPv6 address, the next
//   waiting datagram with its sender (IPv4 inside IPv6 as IPv4), a datagram longer than 64 KiB
//   handed on over-long so the feed's parser refuses it, a refused earlier send as no datagram;
//   a datagram sent from the bound socket to a numeric address (one the system cannot take at
//   once is dropped), joining an IPv4 multicast group on the default network, the bound port,
//   a port shared with other listeners (SO_REUSEADDR, for a beacon), a host name looked up to
//   its first address (IPv4 first); one datagram sent to 127.0.0.1 (for tests and tools).
// Emulates: nothing.
// Leaves out: host names when binding or sending (the address must be numeric), IPv6 multicast,
//   a multicast group on a network other than the default one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "peer/sources/udp_receiver.h"

namespace {

class UdpReceiverPosix : public UdpReceiver {
 public:
  ~UdpReceiverPosix() override {
    if (fd_ >= 0) close(fd_);
  }

  explicit UdpReceiverPosix(bool shared = false) : shared_(shared) {}

  bool Open(const std::string& address, int port, std::string& error) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
      error = "bad bind address '" + address + "' (expected a numeric address such as 0.0.0.0)";
      return false;
    }
    const std::string where = (found->ai_family == AF_INET6 ? "[" + address + "]" : address) +
                              ":" + service;
    fd_ = socket(found->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      freeaddrinfo(found);
      return Fail("socket", error);
    }
    const int yes = 1;
    if (shared_ && setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
      freeaddrinfo(found);
      return Fail("setsockopt SO_REUSEADDR", error);
    }
    const bool bound = bind(fd_, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!bound) return Fail("bind to " + where, error);
    return true;
  }

  Result Receive(std::string& packet, UdpSender& sender, std::string& error) override {
    char buffer[65536];
    sockaddr_storage from{};
    socklen_t from_len = sizeof from;
    // With MSG_TRUNC, Linux returns the datagram's real length even when it exceeds the buffer;
    // the size check below depends on that.
    ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC,
                         reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Result::kNone;
      // A refused earlier send to us is reported on the next receive; it is not fatal.
      if (errno == ECONNREFUSED) return Result::kNone;
      Fail("recv", error);
      return Result::kError;
    }
    Describe(from, sender);
    // A datagram larger than the buffer comes back whole-length; keep it so the parser
    // rejects it by size.
    packet.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer));
    // A length of 70000 gives the first 65536 bytes plus one space: 65537, just past the buffer
    // size.
    if (static_cast<std::size_t>(n) > sizeof buffer) packet.resize(sizeof buffer + 1, ' ');
    return Result::kPacket;
  }

  bool SendTo(const std::string& address, int port, const std::string& data,
              std::string& error) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
      error = "bad address '" + address + "'";
      return false;
    }
    const ssize_t n = sendto(fd_, data.data(), data.size(), MSG_DONTWAIT, found->ai_addr,
                             found->ai_addrlen);
    freeaddrinfo(found);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNREFUSED) {
      return Fail("sendto " + address + ":" + service, error);
    }
    return true;
  }

  bool JoinMulticast(const std::string& group, std::string& error) override {
    ip_mreq request{};
    if (inet_pton(AF_INET, group.c_str(), &request.imr_multiaddr) != 1) {
      error = "bad multicast group '" + group + "'";
      return false;
    }
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
      return Fail("joining " + group, error);
    }
    return true;
  }

  int LocalPort() const override {
    sockaddr_storage own{};
    socklen_t len = sizeof own;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &len) != 0) return 0;
    UdpSender s;
    Describe(own, s);
    return s.port;
  }

 private:
  static void Describe(const sockaddr_storage& from, UdpSender& sender) {
    char text[INET6_ADDRSTRLEN] = "";
    sender = UdpSender{};
    if (from.ss_family == AF_INET) {
      const auto& a = reinterpret_cast<const sockaddr_in&>(from);
      inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
      sender.port = ntohs(a.sin_port);
    } else if (from.ss_family == AF_INET6) {
      const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
      if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
        inet_ntop(AF_INET, &a.sin6_addr.s6_addr[12], text, sizeof text);
      } else {
        inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
      }
      sender.port = ntohs(a.sin6_port);
    }
    sender.address = text;
  }
  bool Fail(const std::string& call, std::string& error) {
    error = call + " failed: " + std::strerror(errno);
    return false;
  }
  bool shared_ = false;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver() {
  return std::make_unique<UdpReceiverPosix>();
}

std::unique_ptr<UdpReceiver> OpenSharedUdpReceiver(const std::string& address, int port,
                                                   std::string& error) {
  auto receiver = std::make_unique<UdpReceiverPosix>(true);
  if (!receiver->Open(address, port, error)) return nullptr;
  return receiver;
}

bool ResolveUdpHost(const std::string& host, std::string& address, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    error = "cannot find the host '" + host + "': " + (rc != 0 ? gai_strerror(rc) : "no address");
    return false;
  }
  const addrinfo* pick = found;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  }
  char text[INET6_ADDRSTRLEN] = "";
  const void* where = pick->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(pick->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(pick->ai_addr)->sin6_addr);
  inet_ntop(pick->ai_family, where, text, sizeof text);
  freeaddrinfo(found);
  address = text;
  return true;
}

bool SendUdpToLoopback(int port, const std::string& data, std::string& error) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket failed: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ssize_t n =
      sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (n != static_cast<ssize_t>(data.size())) {
    error = std::string("sendto failed: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  close(fd);
  return true;
}
