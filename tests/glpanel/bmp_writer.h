/*
 * Builds an uncompressed bitmap in memory, a 54-byte header followed by padded rows, and writes it
 * out in one call, so tests can make their own pictures.
 */
#pragma once
// Writes small 24-bit bitmaps for the framework's tests.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// rgb: width * height * 3 bytes, top row first, left to right.
inline bool WriteBmp24(const std::string& path, int width, int height,
                       const std::vector<std::uint8_t>& rgb) {
  // Rows are rounded up to a multiple of four bytes: width 3 needs 9 and takes 12, width 4 needs
  // exactly 12.
  const int row_bytes = (width * 3 + 3) & ~3;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(row_bytes * height);
  // The zero fill supplies the row padding and the header fields not set below, such as
  // compression (0 is none).
  std::vector<std::uint8_t> file(54 + data_bytes, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    // Lowest byte first, as the format requires, whatever the host's byte order.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, data_bytes);
  for (int y = 0; y < height; ++y) {
    // Bitmaps store the bottom row first, blue-green-red.
    const std::uint8_t* src = &rgb[static_cast<std::size_t>(height - 1 - y) * width * 3];
    std::uint8_t* dst = &file[54 + static_cast<std::size_t>(y) * row_bytes];
    for (int x = 0; x < width; ++x) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}
