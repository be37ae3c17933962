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
    bool rle = false;              // rows run-length coded (4 and 8 bits; bottom row first)
    bool top_down = false;         // rows stored top row first
    std::size_t pixels = 0;        // where the first stored row starts
    std::size_t row_bytes = 0;     // one stored row with its padding
    std::size_t palette = 0;       // where the palette starts (1, 4 and 8 bits)
    int palette_entry = 4;         // bytes a palette entry: blue, green, red (, unused)
    int colours = 0;               // palette entries in the file
    std::uint32_t masks[3] = {};   // red, green, blue (16 and 32 bits)
  } bmp;
};

// Walks the run-length coded pixels of a BMP (4 or 8 bits) from `at` to the end of the data,
// calling put(x, stored_row, index) for each pixel the stream sets, bottom row first; runs past
// the end of a row or of the picture are cut off there. Pixels the stream skips (a move, an
// early end of a row or of the picture) are not called for. Returns false when the data ends
// before the picture does (no end-of-picture mark and not every row ended).
template <class Put>
bool WalkBmpRle(const std::uint8_t* data, std::size_t at, std::size_t end, int bits, int width,
                int height, Put&& put) {
  int x = 0, row = 0;
  auto pixel = [&](int index) {
    if (x < width && row < height) put(x, row, index);
    ++x;
  };
  while (row < height) {
    if (end - at < 2) return false;
    const int count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {  // a run of one index (8 bits) or of two alternating (4 bits)
      for (int i = 0; i < count; ++i) {
        pixel(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
      }
    } else if (value == 0) {  // end of the row
      x = 0;
      ++row;
    } else if (value == 1) {  // end of the picture
      return true;
    } else if (value == 2) {  // a move right and up
      if (end - at < 2) return false;
      x += data[at];
      row += data[at + 1];
      at += 2;
    } else {  // `value` indices as they stand, padded to a whole 16-bit word
      const std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
      const std::size_t padded = (bytes + 1) / 2 * 2;
      if (end - at < padded) return false;
      for (int i = 0; i < value; ++i) {
        pixel(bits == 8 ? data[at + i] : (i % 2 == 0 ? data[at + i / 2] >> 4
                                                     : data[at + i / 2] & 15));
      }
      at += padded;
    }
    if (x > width) x = width;  // the rest of a run that went past the row's end is dropped
  }
  return true;
}

// Checks a whole picture file held in memory. On success fills `header` with what the file
// declares; on failure returns false and sets `reason` to a short text ("it is truncated").
bool CheckPictureBytes(const std::uint8_t* data, std::size_t bytes, PictureHeader& header,
                       std::string& reason);
