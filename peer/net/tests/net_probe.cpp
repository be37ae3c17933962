// A link client for the network tests: reads or writes one value through the local peer, within
// a time bound, and says what it saw.
//   net_probe wait OFFSET WIDTH VALUE MS   exit 0 once a read gives VALUE (reads every 10 ms)
//   net_probe down MS                      exit 0 once the link cannot open or a read fails
//   net_probe write OFFSET WIDTH VALUE     exit 0 when the exchange with the write succeeded
//   net_probe ages OFFSET MS               reads OFFSET (4 bytes: a time stamp, the wall clock's
//                                          milliseconds mod 2^32) every 10 ms for MS and prints
//                                          "reads N live L oldest A" (A in ms, of live reads)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "link/sim_link.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t Number(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

// One read of OFFSET:WIDTH; false when the link is not open or the exchange failed.
bool ReadOnce(SimLink& link, std::uint32_t offset, std::uint32_t width, std::uint32_t& value,
              std::string& why) {
  LinkResult result = kLinkOkay;
  if (!link.IsOpen()) {
    link.LinkReset();
    if (!link.LinkOpen(0, result)) {
      why = "open failed with " + std::to_string(result);
      return false;
    }
  }
  value = 0;
  if (!link.LinkRead(offset, width, &value, result) || !link.LinkProcess(result)) {
    why = "read failed with " + std::to_string(result);
    if (result != kLinkOkay) link.LinkClose();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SimLink& link = ProcessLink();
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "wait" && argc == 6) {
    const std::uint32_t offset = Number(argv[2]), width = Number(argv[3]), want = Number(argv[4]);
    const auto end = Clock::now() + std::chrono::milliseconds(Number(argv[5]));
    std::uint32_t value = 0;
    std::string why = "no read";
    bool seen = false;
    while (Clock::now() < end) {
      if (ReadOnce(link, offset, width, value, why)) {
        seen = true;
        if (value == want) return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (seen) std::fprintf(stderr, "net_probe: 0x%04X reads 0x%X, not 0x%X\n", offset, value, want);
    else std::fprintf(stderr, "net_probe: no read of 0x%04X succeeded: %s\n", offset, why.c_str());
    return 1;
  }
  if (what == "down" && argc == 3) {
    const auto end = Clock::now() + std::chrono::milliseconds(Number(argv[2]));
    std::uint32_t value;
    std::string why;
    while (Clock::now() < end) {
      if (!ReadOnce(link, 0x0350, 2, value, why)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "net_probe: the reads still succeed\n");
    return 1;
  }
  if (what == "ages" && argc == 4) {
    const std::uint32_t offset = Number(argv[2]);
    const auto end = Clock::now() + std::chrono::milliseconds(Number(argv[3]));
    int reads = 0, live = 0;
    long oldest = 0;
    std::uint32_t value;
    std::string why;
    while (Clock::now() < end) {
      ++reads;
      if (ReadOnce(link, offset, 4, value, why)) {
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch()).count();
        const long age = static_cast<long>(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(wall) - value));
        ++live;
        if (age > oldest) oldest = age;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("reads %d live %d oldest %ld\n", reads, live, oldest);
    return 0;
  }
  if (what == "write" && argc == 5) {
    const std::uint32_t offset = Number(argv[2]), width = Number(argv[3]), value = Number(argv[4]);
    LinkResult result = kLinkOkay;
    link.LinkReset();
    if (!link.LinkOpen(0, result) || !link.LinkWrite(offset, width, &value, result) ||
        !link.LinkProcess(result)) {
      std::fprintf(stderr, "net_probe: the write failed with %d\n", static_cast<int>(result));
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: net_probe wait OFFSET WIDTH VALUE MS | down MS | write OFFSET WIDTH VALUE\n");
  return 2;
}
