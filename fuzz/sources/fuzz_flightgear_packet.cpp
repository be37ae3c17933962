// Fuzz target: the FlightGear packet parser and the mapping of what it accepts. A rejected
// packet must leave the area as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "peer/sources/flightgear.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DataArea area, before;
  FlightGearSample sample{};
  std::string error;
  std::string_view packet(reinterpret_cast<const char*>(data), size);
  std::memcpy(before.bytes.data(), area.bytes.data(), kAreaBytes);
  if (ParseFlightGearPacket(packet, sample, error)) {
    ApplyFlightGearSample(sample, area);
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
