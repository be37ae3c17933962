// The live feeds' UDP socket on Windows (peer/sources/udp_receiver.h), over Winsock 2.
//
// Implements: a non-blocking datagram socket bound to a numeric IPv4 or IPv6 address, the next
//   waiting datagram with its sender (IPv4 inside IPv6 as IPv4), a datagram longer than 64 KiB
//   (WSAEMSGSIZE) handed on over-long so the feed's parser refuses it, a reset from an earlier
//   send (WSAECONNRESET) as no datagram; a datagram sent from the bound socket to a numeric
//   address (one Winsock cannot take at once is dropped), joining an IPv4 multicast group on the
//   default network, the bound port, a port shared with other listeners (SO_REUSEADDR, for a
//   beacon), a host name looked up to its first address (IPv4 first); one datagram sent to
//   127.0.0.1 (for tests and tools).
// Emulates: nothing.
// Leaves out: host names when binding or sending (the address must be numeric), IPv6 multicast,
//   a multicast group on a network other than the default one, more than one receiver
//   receiving at a time (they share one buffer).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>

#include "peer/sources/udp_receiver.h"

namespace {

// Reads the thread's last Winsock error, so call it before another Winsock call can replace that
// code.
std::string WinsockError(const std::string& call) {
  return call + " failed: Winsock error " + std::to_string(WSAGetLastError());
}

class UdpReceiverWin32 : public UdpReceiver {
 public:
  // The socket goes first, since WSACleanup may end Winsock for the process. Both checks let a
  // receiver whose Open failed part-way, or never ran, be destroyed.
  ~UdpReceiverWin32() override {
    if (sock_ != INVALID_SOCKET) closesocket(sock_);
    if (started_) WSACleanup();
  }

  explicit UdpReceiverWin32(bool shared = false) : shared_(shared) {}

  bool Open(const std::string& address, int port, std::string& error) override {
    WSADATA data;
    if (int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
      error = "WSAStartup failed: Winsock error " + std::to_string(rc);
      return false;
    }
    started_ = true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
      error = "bad bind address '" + address + "' (expected a numeric address such as 0.0.0.0)";
      return false;
    }
    const std::string where = (found->ai_family == AF_INET6 ? "[" + address + "]" : address) +
                              ":" + service;
    sock_ = socket(found->ai_family, SOCK_DGRAM, IPPROTO_UDP);
    if (sock_ == INVALID_SOCKET) {
      freeaddrinfo(found);
      return Fail("socket", error);
    }
    u_long non_blocking = 1;
    if (ioctlsocket(sock_, FIONBIO, &non_blocking) != 0) {
      freeaddrinfo(found);
      return Fail("ioctlsocket", error);
    }
    const BOOL yes = TRUE;
    if (shared_ && setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                              sizeof yes) != 0) {
      freeaddrinfo(found);
      return Fail("setsockopt SO_REUSEADDR", error);
    }
    const bool bound = bind(sock_, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
    freeaddrinfo(found);
    if (!bound) return Fail("bind to " + where, error);
    return true;
  }

  Result Receive(std::string& packet, UdpSender& sender, std::string& error) override {
    static char buffer[65536];
    sockaddr_storage from{};
    int from_len = sizeof from;
    int n = recvfrom(sock_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                     &from_len);
    if (n == SOCKET_ERROR) {
      int code = WSAGetLastError();
      // Windows can report an ICMP "port unreachable" on a UDP socket as WSAECONNRESET; like an
      // empty queue, it does not end receiving.
      if (code == WSAEWOULDBLOCK || code == WSAECONNRESET) return Result::kNone;
      if (code == WSAEMSGSIZE) {
        Describe(from, from_len, sender);
        packet.assign(sizeof buffer + 1, ' ');  // too large: the parser rejects it
        return Result::kPacket;
      }
      error = WinsockError("recv");
      return Result::kError;
    }
    Describe(from, from_len, sender);
    // An empty datagram gives n = 0 and still counts as a packet, with empty contents.
    packet.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
    return Result::kPacket;
  }

  bool SendTo(const std::string& address, int port, const std::string& data,
              std::string& error) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
      error = "bad address '" + address + "'";
      return false;
    }
    const int n = sendto(sock_, data.data(), static_cast<int>(data.size()), 0, found->ai_addr,
                         static_cast<int>(found->ai_addrlen));
    freeaddrinfo(found);
    if (n == SOCKET_ERROR) {
      const int code = WSAGetLastError();
      if (code != WSAEWOULDBLOCK && code != WSAECONNRESET) {
        return Fail("sendto " + address + ":" + service, error);
      }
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
    if (setsockopt(sock_, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                   sizeof request) != 0) {
      return Fail("joining " + group, error);
    }
    return true;
  }

  int LocalPort() const override {
    sockaddr_storage own{};
    int len = sizeof own;
    if (sock_ == INVALID_SOCKET ||
        getsockname(sock_, reinterpret_cast<sockaddr*>(&own), &len) != 0) {
      return 0;
    }
    UdpSender s;
    Describe(own, len, s);
    return s.port;
  }

 private:
  static void Describe(const sockaddr_storage& from, int from_len, UdpSender& sender) {
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    sender = UdpSender{};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&from), from_len, host, sizeof host,
                    service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
      return;
    }
    std::string address = host;
    // IPv4 inside IPv6 counts as IPv4.
    if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos) {
      address.erase(0, 7);
    }
    sender.address = address;
    sender.port = std::atoi(service);
  }
  bool Fail(const std::string& call, std::string& error) {
    error = WinsockError(call);
    return false;
  }
  bool shared_ = false;
  SOCKET sock_ = INVALID_SOCKET;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver() {
  return std::make_unique<UdpReceiverWin32>();
}

std::unique_ptr<UdpReceiver> OpenSharedUdpReceiver(const std::string& address, int port,
                                                   std::string& error) {
  auto receiver = std::make_unique<UdpReceiverWin32>(true);
  if (!receiver->Open(address, port, error)) return nullptr;
  return receiver;
}

bool ResolveUdpHost(const std::string& host, std::string& address, std::string& error) {
  WSADATA wsa;
  if (int rc = WSAStartup(MAKEWORD(2, 2), &wsa); rc != 0) {
    error = "WSAStartup failed: Winsock error " + std::to_string(rc);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    error = "cannot find the host '" + host + "': Winsock error " + std::to_string(WSAGetLastError());
    WSACleanup();
    return false;
  }
  const addrinfo* pick = found;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  }
  char text[NI_MAXHOST] = "";
  const bool named = getnameinfo(pick->ai_addr, static_cast<int>(pick->ai_addrlen), text,
                                 sizeof text, nullptr, 0, NI_NUMERICHOST) == 0;
  freeaddrinfo(found);
  WSACleanup();
  if (!named) {
    error = "cannot find the host '" + host + "'";
    return false;
  }
  address = text;
  return true;
}

bool SendUdpToLoopback(int port, const std::string& data, std::string& error) {
  WSADATA wsa;
  if (int rc = WSAStartup(MAKEWORD(2, 2), &wsa); rc != 0) {
    error = "WSAStartup failed: Winsock error " + std::to_string(rc);
    return false;
  }
  bool ok = false;
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    error = WinsockError("socket");
  } else {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int n = sendto(s, data.data(), static_cast<int>(data.size()), 0,
                   reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ok = n == static_cast<int>(data.size());
    // Taken before closesocket and WSACleanup, which could change the last error.
    if (!ok) error = WinsockError("sendto");
    closesocket(s);
  }
  WSACleanup();
  return ok;
}
