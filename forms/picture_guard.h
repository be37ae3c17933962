#pragma once
// What a picture file must look like before any of it reaches the decoder: the headers are
// walked here, in full, and a file that is damaged, truncated, of a kind the decoder mishandles
// or larger than the programs ever need is refused with a reason. The decoder only ever sees
// files that passed.

#include <cstddef>
#include <cstdint>
#include <string>

// No side above this many pixels.
inline constexpr int kMaxPictureSide = 8192;
// No picture above this many bytes once decoded (three bytes a pixel).
inline constexpr std::size_t kMaxPictureBytes = std::size_t{64} << 20;
// No file above this many bytes is read at all: a picture within the caps above is smaller.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{128} << 20;
// No JPEG with more scans than this: every scan is one more pass over the whole picture.
inline constexpr int kMaxJpegScans = 64;
// Nor with more work in its scans than this many pixels passed over, counting each colour
// component of each scan: twenty passes over the largest picture, where a progressive JPEG of
// that size needs about fourteen and a baseline one three. Decoding time stays bounded by about
// what the largest honest picture takes.
inline constexpr std::uint64_t kMaxJpegScanPixels = 20 * (kMaxPictureBytes / 3);

enum class PictureKind { Jpeg, Bmp };

struct PictureHeader {
  PictureKind kind = PictureKind::Jpeg;
  int width = 0;
  int height = 0;
  // A BMP's layout, all checked to lie within the file.
  struct Bmp {
    int bits = 0;                  // 1, 4, 8, 16, 24 or 32 a pixel
    bool top_down = false;         // rows stored top row first
    std::size_t pixels = 0;        // where the first stored row starts
    std::size_t row_bytes = 0;     // one stored row with its padding
    std::size_t palette = 0;       // where the palette starts (1, 4 and 8 bits)
    int palette_entry = 4;         // bytes a palette entry: blue, green, red (, unused)
    int colours = 0;               // palette entries in the file
    std::uint32_t masks[3] = {};   // red, green, blue (16 and 32 bits)
  } bmp;
};

// Checks a whole picture file held in memory. On success fills `header` with what the file
// declares; on failure returns false and sets `reason` to a short text ("it is truncated").
bool CheckPictureBytes(const std::uint8_t* data, std::size_t bytes, PictureHeader& header,
                       std::string& reason);
