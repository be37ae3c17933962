#pragma once
// Input quoted in an error line, cut to kQuotedBytes (at a character's start) with "..." after
// it: a 20 MB token makes a line of a readable length, not a 20 MB line.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kQuotedBytes = 200;

inline std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedBytes) return std::string(text);
  std::size_t n = kQuotedBytes;
  // Not inside a UTF-8 sequence: back up over its continuation bytes.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n)) + "...";
}
