#pragma once
// The peer's simulator data area: 64 KiB addressed by offset, little-endian values.
// Every byte is loaded and stored as a relaxed atomic, so that readers may copy values out
// while the one writer of the moment changes others (see AreaSeqLock); on every CPU this
// compiles to plain byte moves.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "link/request_block.h"

inline constexpr std::size_t kAreaBytes = 0x10000;

// One flag per byte of the area (the bytes a feed writes, the bytes it has no value for).
using AreaBits = std::bitset<kAreaBytes>;

inline std::uint8_t LoadAreaByte(const std::uint8_t& byte) {
  return __atomic_load_n(&byte, __ATOMIC_RELAXED);
}
inline void StoreAreaByte(std::uint8_t& byte, std::uint8_t value) {
  __atomic_store_n(&byte, value, __ATOMIC_RELAXED);
}

struct DataArea {
  std::array<std::uint8_t, kAreaBytes> bytes{};

  // Little-endian accessors; bytes past the end of the area read as 0 and are not written.
  void Set(std::uint32_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      if (offset + i < kAreaBytes) StoreAreaByte(bytes[offset + i], static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
  std::uint64_t Get(std::uint32_t offset, int width) const {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
      if (offset + i < kAreaBytes) v |= std::uint64_t{LoadAreaByte(bytes[offset + i])} << (8 * i);
    }
    return v;
  }
  void SetU8(std::uint32_t o, std::uint8_t v) { Set(o, v, 1); }
  void SetU16(std::uint32_t o, std::uint16_t v) { Set(o, v, 2); }
  void SetU32(std::uint32_t o, std::uint32_t v) { Set(o, v, 4); }
  void SetI32(std::uint32_t o, std::int32_t v) { Set(o, static_cast<std::uint32_t>(v), 4); }
  std::uint8_t GetU8(std::uint32_t o) const { return static_cast<std::uint8_t>(Get(o, 1)); }
  std::uint16_t GetU16(std::uint32_t o) const { return static_cast<std::uint16_t>(Get(o, 2)); }
  std::uint32_t GetU32(std::uint32_t o) const { return static_cast<std::uint32_t>(Get(o, 4)); }
};

// The version words a well-behaved interface module shows: the oldest interface version the
// link accepts, and a simulator code.
inline constexpr std::uint32_t kPeerInterfaceVersion = kMinInterfaceVersion;
inline constexpr std::uint16_t kDefaultSimulatorCode = 6;  // FS2002
void SetVersionWords(DataArea& area, std::uint16_t simulator_code,
                     std::uint32_t interface_version = kPeerInterfaceVersion);
