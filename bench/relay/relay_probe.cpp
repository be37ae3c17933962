// The relay benchmark's link client, run on either side of the network:
//   relay_probe writer N INTERVAL_MS   writes 1..N to 0x6000 (4 bytes) through the local peer,
//                                      printing "VALUE NS" (steady clock) after each exchange
//   relay_probe reader MS              reads 0x6000 every 0.5 ms for MS, printing "VALUE NS" for
//                                      each new value at the first read that shows it
//   relay_probe exchange N             N exchanges of the six-pack's six 4-byte reads, one
//                                      exchange per value as the panels do; prints the mean in us
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "link/sim_link.h"
#include "link/sim_values.h"

namespace {

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Open(SimLink& link) {
  if (link.IsOpen()) return true;
  LinkResult result = kLinkOkay;
  link.LinkReset();
  return link.LinkOpen(0, result);
}

}  // namespace

int main(int argc, char** argv) {
  SimLink& link = ProcessLink();
  const std::string what = argc > 1 ? argv[1] : "";
  LinkResult result = kLinkOkay;
  if (what == "writer" && argc == 4) {
    const long n = std::atol(argv[2]), interval = std::atol(argv[3]);
    if (!Open(link)) return 1;
    for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(n); ++i) {
      if (!link.LinkWrite(0x6000, 4, &i, result) || !link.LinkProcess(result)) return 1;
      std::printf("%u %lld\n", i, static_cast<long long>(NowNs()));
      std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    return 0;
  }
  if (what == "reader" && argc == 3) {
    const std::int64_t end = NowNs() + std::atoll(argv[2]) * 1000000;
    std::uint32_t last = 0;
    while (NowNs() < end) {
      std::uint32_t v = 0;
      if (Open(link) && link.LinkRead(0x6000, 4, &v, result) && link.LinkProcess(result)) {
        if (v != last) {
          std::printf("%u %lld\n", v, static_cast<long long>(NowNs()));
          std::fflush(stdout);
          last = v;
        }
      } else if (result != kLinkOkay && result != 13) {
        link.LinkClose();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
  }
  if (what == "exchange" && argc == 3) {
    const long n = std::atol(argv[2]);
    if (!Open(link)) return 1;
    using namespace sim_values;
    const std::uint32_t offsets[] = {kHeading.offset, kAltitude.offset, kAirspeed.offset,
                                     kBank.offset,    kPitch.offset,    kVerticalSpeed.offset};
    // Warm up: the values are there before the clock starts.
    std::int32_t v;
    for (int i = 0; i < 200; ++i) {
      link.LinkRead(offsets[i % 6], 4, &v, result);
      link.LinkProcess(result);
    }
    const std::int64_t start = NowNs();
    for (long i = 0; i < n; ++i) {
      if (!link.LinkRead(offsets[i % 6], 4, &v, result) || !link.LinkProcess(result)) return 1;
    }
    std::printf("%.3f\n", static_cast<double>(NowNs() - start) / 1000.0 / static_cast<double>(n));
    return 0;
  }
  std::fprintf(stderr, "usage: relay_probe writer N INTERVAL_MS | reader MS | exchange N\n");
  return 2;
}
