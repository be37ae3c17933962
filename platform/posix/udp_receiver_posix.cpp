#include <arpa/inet.h>
#include <fcntl.h>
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

  bool Open(int port, std::string& error) override {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return Fail("socket", error);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return Fail("bind to 127.0.0.1:" + std::to_string(port), error);
    }
    return true;
  }

  Result Receive(std::string& packet, std::string& error) override {
    char buffer[65536];
    ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Result::kNone;
      // A refused earlier send to us is reported on the next receive; it is not fatal.
      if (errno == ECONNREFUSED) return Result::kNone;
      Fail("recv", error);
      return Result::kError;
    }
    // A datagram larger than the buffer comes back whole-length; keep it so the parser
    // rejects it by size.
    packet.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer));
    if (static_cast<std::size_t>(n) > sizeof buffer) packet.resize(sizeof buffer + 1, ' ');
    return Result::kPacket;
  }

 private:
  bool Fail(const std::string& call, std::string& error) {
    error = call + " failed: " + std::strerror(errno);
    return false;
  }
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<UdpReceiver> MakePlatformUdpReceiver() {
  return std::make_unique<UdpReceiverPosix>();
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
