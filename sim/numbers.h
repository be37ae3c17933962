#pragma once
// Numbers, values for the data area and network addresses as zerafinSIM's command line and
// its commands on standard input write them. Pure: text in, a value or false out.

#include <cstdint>
#include <string>

// A whole-string number: decimal, or hexadecimal with 0x (hexadecimal without it when
// `hex_default`). `negative_ok` allows a leading '-' down to `min`; `max` bounds the rest.
bool ParseInteger(const std::string& text, bool negative_ok, bool hex_default, std::int64_t min,
                  std::uint64_t max, std::int64_t& signed_value, std::uint64_t& value);

// 0 to `max`, decimal or 0x hexadecimal.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value);

// One value put into the data area.
struct AreaSet {
  std::uint32_t offset = 0;
  std::uint64_t value = 0;  // the low `width` bytes are written, little-endian
  int width = 1;
};

// OFFSET, VALUE and an optional WIDTH (empty = the smallest of 1, 2, 4 that holds VALUE; 4 for
// a negative VALUE). False with `error` saying which part is wrong.
bool ParseSet(const std::string& offset_text, const std::string& value_text,
              const std::string& width_text, AreaSet& set, std::string& error);

// HOST:PORT on the command line, or [IPV6]:PORT.
struct NetEndpoint {
  std::string host;  // empty: not given
  int port = 0;
};

// HOST:PORT or [IPV6]:PORT, a port of 1 to 65535 (0 too when `port_zero_ok`).
bool ParseEndpoint(const std::string& text, bool port_zero_ok, NetEndpoint& out);
