/*
 * Turns text from the user into checked numbers, area writes and network endpoints. ParseInteger
 * holds the digit and range rules; ParseUnsigned narrows it to values from 0 up, and ParseSet and
 * ParseEndpoint build on these two. ParseSet and ParseEndpoint fill their result only after the
 * last check, so a refusal leaves it untouched.
 */
#include "sim/numbers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "common/quoted.h"
#include "peer/data_area.h"

bool ParseInteger(const std::string& text, bool negative_ok, bool hex_default, std::int64_t min,
                  std::uint64_t max, std::int64_t& signed_value, std::uint64_t& value) {
  std::string t = text;
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    if (!negative_ok) return false;
    negative = true;
    t.erase(0, 1);
  }
  int base = hex_default ? 16 : 10;
  // A bare "0x" is too short to count as a prefix and is then refused because x is no digit.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.erase(0, 2);
  }
  if (t.empty()) return false;
  // strtoull would skip leading spaces, accept a sign and stop quietly at the first odd character,
  // so every character is checked before it.
  for (char c : t) {
    const bool digit = (c >= '0' && c <= '9') ||
                       (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  errno = 0;
  const unsigned long long v = std::strtoull(t.c_str(), nullptr, base);
  if (errno == ERANGE) return false;
  if (negative) {
    // The right side is the size of min, worked out without negating min itself, which would
    // overflow for the lowest 64-bit number.
    if (v > static_cast<unsigned long long>(-(min + 1)) + 1) return false;
    // Negates in two steps so that the lowest value does not overflow: 5 gives -4 - 1 = -5. For
    // "-0", v - 1 wraps round to -1 and the result is 0.
    signed_value = -static_cast<std::int64_t>(v - 1) - 1;
    value = static_cast<std::uint64_t>(signed_value);
    return true;
  }
  if (v > max) return false;
  value = v;
  signed_value = static_cast<std::int64_t>(v);
  return true;
}

bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  std::int64_t ignored;
  return ParseInteger(text, false, false, 0, max, ignored, value);
}

bool ParseSet(const std::string& offset_text, const std::string& value_text,
              const std::string& width_text, AreaSet& set, std::string& error) {
  std::uint64_t offset;
  if (!ParseUnsigned(offset_text, kAreaBytes - 1, offset)) {
    error = "bad offset '" + Quoted(offset_text) + "' (expected 0 to 0xFFFF)";
    return false;
  }
  std::int64_t signed_value;
  std::uint64_t value;
  if (!ParseInteger(value_text, true, false, INT32_MIN, UINT32_MAX, signed_value, value)) {
    error = "bad value '" + Quoted(value_text) + "' (expected a number that fits in 4 bytes)";
    return false;
  }
  int width;
  if (width_text.empty()) {
    if (signed_value < 0) {
      width = 4;
    } else {
      // 255 takes 1 byte, 256 takes 2 and 65536 takes 4.
      width = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
    }
  } else if (width_text == "1" || width_text == "2" || width_text == "4") {
    width = width_text[0] - '0';
  } else {
    error = "bad width '" + Quoted(width_text) + "' (expected 1, 2 or 4)";
    return false;
  }
  const int bits = 8 * width;
  // Both signed and unsigned readings are allowed, so one byte takes -128 to 255.
  const bool fits = signed_value < 0 ? signed_value >= -(std::int64_t{1} << (bits - 1))
                                     : value <= (std::uint64_t{1} << bits) - 1;
  if (!fits) {
    error = "value '" + Quoted(value_text) + "' does not fit in " + std::to_string(width) +
            " byte" + (width == 1 ? "" : "s");
    return false;
  }
  if (offset + width > kAreaBytes) {
    error = "offset '" + Quoted(offset_text) + "' with width " + std::to_string(width) +
            " runs past the end of the area";
    return false;
  }
  set.offset = static_cast<std::uint32_t>(offset);
  set.width = width;
  // Cuts a negative value's sign extension down to the width: -2 in one byte becomes 0xFE.
  set.value = value & ((std::uint64_t{1} << bits) - 1);
  return true;
}

bool ParseEndpoint(const std::string& text, bool port_zero_ok, NetEndpoint& out) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    // The length is tested before the character after the bracket is read, so "[::1]" with no port
    // is refused without reading past the end.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // A second colon outside brackets is refused, since an IPv6 address could not be told from its
    // port.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  std::uint64_t n;
  // The port follows ParseUnsigned's rules: empty is refused, and 0x50 is read as 80.
  if (host.empty() || host.size() > 253 || !ParseUnsigned(port, 65535, n) ||
      (n == 0 && !port_zero_ok)) {
    return false;
  }
  for (char c : host) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '.' || c == '-' || c == ':' || c == '_';
    if (!ok) return false;
  }
  out.host = host;
  out.port = static_cast<int>(n);
  return true;
}
