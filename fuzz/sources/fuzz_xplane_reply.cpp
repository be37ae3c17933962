// Fuzz target: what X-Plane sends the feed, and what a display writes to it. The first byte
// picks the way in: an answer on the feed's socket (parsed whole, applied only when good), a
// beacon, or a display's write put to the feed's hook.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "peer/sources/xplane.h"

namespace {

// Takes the place of the network: it hands the feed its queued packets in order, then reports
// none, and drops what the feed sends after checking its size.
class OneSocket : public UdpReceiver {
 public:
  std::deque<std::string> incoming;
  bool Open(const std::string&, int, std::string&) override { return true; }
  Result Receive(std::string& packet, UdpSender& sender, std::string&) override {
    if (incoming.empty()) return Result::kNone;
    packet = std::move(incoming.front());
    incoming.pop_front();
    sender = UdpSender{"127.0.0.1", 49000};
    return Result::kPacket;
  }
  bool SendTo(const std::string&, int, const std::string& data, std::string&) override {
    if (data.size() != kRrefRequestBytes && data.size() != kDrefRequestBytes) __builtin_trap();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  static DataArea area, before;
  std::string error;
  switch (data[0] % 3) {
    case 0: {
      std::vector<RrefValue> values;
      const bool good = ParseRrefReply(input, values, error);
      // A good reply is a five-byte head and one or more whole 8-byte records, so 13 bytes is the
      // least: 21 passes with two, 20 fails as 15 % 8 is 7. Testing the size first keeps size() -
      // 5 from wrapping below zero.
      if (good != (input.size() >= 13 && (input.size() - 5) % 8 == 0 &&
                   input.substr(0, 4) == "RREF")) {
        __builtin_trap();
      }
      if (!good && error.empty()) __builtin_trap();
      auto socket = std::make_unique<OneSocket>();
      socket->incoming.emplace_back(input);
      XPlaneFeed feed(XPlaneConfig{}, std::move(socket), nullptr, nullptr, nullptr);
      // The area is static and keeps what earlier inputs wrote, so the copy to compare with is
      // taken just before the update.
      std::memcpy(before.bytes.data(), area.bytes.data(), kAreaBytes);
      // A bad packet must not make the update itself fail.
      if (!feed.Update(0.0, area, error)) __builtin_trap();
      if (!good && std::memcmp(before.bytes.data(), area.bytes.data(), kAreaBytes) != 0) {
        __builtin_trap();
      }
      break;
    }
    case 1: {
      XPlaneBeacon beacon;
      if (ParseXPlaneBeacon(input, beacon, error) &&
          (beacon.port <= 0 || beacon.port > 65535 || beacon.computer_name.size() > 70)) {
        __builtin_trap();
      }
      break;
    }
    case 2: {
      if (input.size() < 2) break;
      // Low byte first: 0x34 0x12 gives 0x1234. The casts to unsigned keep bytes from 0x80 up from
      // being sign-extended.
      const std::uint32_t offset = static_cast<std::uint8_t>(input[0]) |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(input[1])) << 8;
      // Declared before the feed so that it outlives it, since the write only points at these
      // bytes. It may be empty.
      const std::string bytes(input.substr(2));
      XPlaneFeed feed(XPlaneConfig{}, std::make_unique<OneSocket>(), nullptr, nullptr, nullptr);
      feed.OnAreaWrite(AreaWrite{offset, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                 static_cast<std::uint32_t>(bytes.size())},
                       area);
      if (!feed.Update(0.0, area, error)) __builtin_trap();
      break;
    }
  }
  return 0;
}
