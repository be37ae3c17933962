#pragma once
// A text's lines, each without its line end ("\n" or "\r\n"): "a\r\nb\n" is "a" and "b", an
// empty text has none, and a blank line stays as an empty one.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}
