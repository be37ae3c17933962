#pragma once
// One simulator value's exchange, as every display fetches its values: a read queued on its own
// and, only when it was queued, exchanged at once.

#include <cstdint>
#include <optional>
#include <type_traits>

#include "link/sim_link.h"

// Queues a read of `count` bytes at `offset` into `destination` and, only when it was queued,
// exchanges it. True when both succeeded; a failed read leaves the destination as it was.
inline bool ReadSimValue(SimLink& link, std::uint32_t offset, std::uint32_t count,
                         void* destination) {
  LinkResult result = kLinkOkay;
  if (!link.LinkRead(offset, count, destination, result)) return false;
  return link.LinkProcess(result);
}

// A value of the simulator's own size and byte order, or nothing when its read failed.
template <typename T>
std::optional<T> ReadSim(SimLink& link, std::uint32_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value{};
  if (!ReadSimValue(link, offset, sizeof(T), &value)) return std::nullopt;
  return value;
}
