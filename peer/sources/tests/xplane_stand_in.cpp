// A scripted X-Plane for the tests, written from X-Plane's published UDP interface: it takes
// RREF subscriptions and answers each client with "RREF" packets of index and value pairs at the
// asked rate, takes DREF writes (and then reports the new value, as X-Plane does), and sends its
// beacon when told. Loopback only. Commands on standard input, one a line:
//   set PATH VALUE        the dataref's value (nan and inf allowed); unknown datarefs read 0
//   pause | resume        stop and start answering (the subscriptions stay)
//   restart               forget every subscription, as X-Plane does when it quits
//   raw HEX               send these bytes to every subscribed client
//   foreign HEX           the same, from 127.0.0.2 (a sender outside --allow)
//   beacon PORT NAME      one BECN to 127.0.0.1:PORT naming our port and the computer NAME
//   status                prints "subscriptions N"
// It prints "port N" once it listens, "subscribe INDEX FREQUENCY PATH" for each RREF,
// "dref PATH VALUE" for each DREF, and "ok" after each command.
// Usage: xplane_stand_in [PORT]   (0 or none: any free port)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Subscription {
  sockaddr_in client;
  int frequency;
  std::string path;
  Clock::time_point next;
};

std::uint32_t U32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::string Hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

int Bind(const char* address, int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const int fd = Bind("127.0.0.1", argc > 1 ? std::atoi(argv[1]) : 0);
  const int foreign = Bind("127.0.0.2", 0);
  sockaddr_in own{};
  socklen_t own_len = sizeof own;
  getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_len);
  const int port = ntohs(own.sin_port);
  std::printf("port %d\n", port);
  std::fflush(stdout);

  std::map<std::string, float> values;
  // One per client and index, as X-Plane keeps them.
  std::map<std::pair<std::uint64_t, std::int32_t>, Subscription> subs;
  bool paused = false;
  std::string line_buffer;
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(10);  // bounded

  while (Clock::now() < give_up) {
    pollfd p[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
    poll(p, 2, 5);
    if (p[0].revents & POLLIN) {
      char buf[2048];
      sockaddr_in from{};
      socklen_t from_len = sizeof from;
      const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n == 413 && std::memcmp(buf, "RREF", 5) == 0) {
        const auto frequency = static_cast<std::int32_t>(U32(buf + 5));
        const auto index = static_cast<std::int32_t>(U32(buf + 9));
        const std::string path(buf + 13, strnlen(buf + 13, 400));
        const std::uint64_t who = std::uint64_t{from.sin_addr.s_addr} << 16 | from.sin_port;
        std::printf("subscribe %d %d %s\n", index, frequency, path.c_str());
        std::fflush(stdout);
        if (frequency == 0) {
          subs.erase({who, index});
        } else {
          subs[{who, index}] = Subscription{from, frequency, path, Clock::now()};
        }
      } else if (n == 509 && std::memcmp(buf, "DREF", 5) == 0) {
        float v;
        std::memcpy(&v, buf + 5, 4);
        const std::string path(buf + 9, strnlen(buf + 9, 500));
        values[path] = v;
        std::printf("dref %s %g\n", path.c_str(), v);
        std::fflush(stdout);
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      char c;
      const ssize_t n = read(0, &c, 1);
      if (n <= 0) break;  // the test has gone
      if (c != '\n') {
        line_buffer += c;
        continue;
      }
      std::istringstream in(line_buffer);
      line_buffer.clear();
      std::string word;
      in >> word;
      if (word == "set") {
        std::string path, value;
        in >> path >> value;
        values[path] = std::strtof(value.c_str(), nullptr);
      } else if (word == "pause" || word == "resume") {
        paused = word == "pause";
      } else if (word == "restart") {
        subs.clear();
      } else if (word == "raw" || word == "foreign") {
        std::string hex;
        in >> hex;
        const std::string bytes = Hex(hex);
        for (const auto& [key, s] : subs) {
          sendto(word == "raw" ? fd : foreign, bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&s.client), sizeof s.client);
          break;  // once for the first client
        }
      } else if (word == "beacon") {
        int to = 0;
        std::string name;
        in >> to >> name;
        std::string b("BECN", 5);
        b += '\1';
        b += '\2';
        const std::uint32_t host = 1, version = 120100, role = 1;
        b.append(reinterpret_cast<const char*>(&host), 4);
        b.append(reinterpret_cast<const char*>(&version), 4);
        b.append(reinterpret_cast<const char*>(&role), 4);
        const std::uint16_t p16 = static_cast<std::uint16_t>(port);
        b.append(reinterpret_cast<const char*>(&p16), 2);
        name.resize(500, '\0');
        b += name;
        b.append(2, '\0');
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(to));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
      } else if (word == "status") {
        std::printf("subscriptions %zu\n", subs.size());
      }
      std::printf("ok\n");
      std::fflush(stdout);
    }
    if (paused) continue;
    // Each client's due values, in packets of pairs per frequency, as X-Plane groups them.
    const Clock::time_point now = Clock::now();
    std::map<std::pair<std::uint64_t, int>, std::string> packets;
    std::map<std::pair<std::uint64_t, int>, sockaddr_in> to;
    for (auto& [key, s] : subs) {
      if (now < s.next) continue;
      s.next = now + std::chrono::microseconds(1000000 / s.frequency);
      std::string& out = packets[{key.first, s.frequency}];
      if (out.empty()) out = std::string("RREF,", 5);
      const std::int32_t index = key.second;
      const auto found = values.find(s.path);
      const float v = found == values.end() ? 0.0f : found->second;
      out.append(reinterpret_cast<const char*>(&index), 4);
      out.append(reinterpret_cast<const char*>(&v), 4);
      to[{key.first, s.frequency}] = s.client;
    }
    for (const auto& [key, out] : packets) {
      sendto(fd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&to[key]),
             sizeof(sockaddr_in));
    }
  }
  return 0;
}
