#pragma once
// Picture decoding shared by every program: JPEG and BMP through one decoder, so a picture
// gives the same pixels on every platform.

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, top row first, left to right

  // The colour of pixel (x, y), x from the left and y from the top, as 0x00BBGGRR.
  std::uint32_t PixelColour(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
  }
};

// Decodes a JPEG or BMP file. On failure returns false and sets `error` to a message that
// names the file and says what went wrong.
bool DecodePictureFile(const std::string& path, Picture& picture, std::string& error);
// The same for a picture held in memory (`what` names it in the error text).
bool DecodePictureBytes(const std::uint8_t* data, std::size_t bytes, const std::string& what,
                        Picture& picture, std::string& error);
