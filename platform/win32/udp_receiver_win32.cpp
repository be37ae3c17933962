#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "peer/sources/udp_receiver.h"

namespace {

std::string WinsockError(const std::string& call) {
  return call + " failed: Winsock error " + std::to_string(WSAGetLastError());
}

class UdpReceiverWin32 : public UdpReceiver {
 public:
  ~UdpReceiverWin32() override {
    if (sock_ != INVALID_SOCKET) closesocket(sock_);
    if (started_) WSACleanup();
  }

  bool Open(int port, std::string& error) override {
    WSADATA data;
    if (int rc = WSAStartup(MAKEWORD(2, 2), &data); rc != 0) {
      error = "WSAStartup failed: Winsock error " + std::to_string(rc);
      return false;
    }
    started_ = true;
    sock_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock_ == INVALID_SOCKET) return Fail("socket", error);
    u_long non_blocking = 1;
    if (ioctlsocket(sock_, FIONBIO, &non_blocking) != 0) return Fail("ioctlsocket", error);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return Fail("bind to 127.0.0.1:" + std::to_string(port), error);
    }
    return true;
  }

  Result Receive(std::string& packet, std::string& error) override {
    static char buffer[65536];
    int n = recv(sock_, buffer, sizeof buffer, 0);
    if (n == SOCKET_ERROR) {
      int code = WSAGetLastError();
      if (code == WSAEWOULDBLOCK || code == WSAECONNRESET) return Result::kNone;
      if (code == WSAEMSGSIZE) {
        packet.assign(sizeof buffer + 1, ' ');  // too large: the parser rejects it
        return Result::kPacket;
      }
      error = WinsockError("recv");
      return Result::kError;
    }
    packet.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
    return Result::kPacket;
  }

 private:
  bool Fail(const std::string& call, std::string& error) {
    error = WinsockError(call);
    return false;
  }
  SOCKET sock_ = INVALID_SOCKET;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver() {
  return std::make_unique<UdpReceiverWin32>();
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
    if (!ok) error = WinsockError("sendto");
    closesocket(s);
  }
  WSACleanup();
  return ok;
}
