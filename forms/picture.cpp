#include "forms/picture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "forms/picture_guard.h"

// JPEG through stb_image, only ever given files the guard has walked; a second line of defence
// against sizes in case the guard and the decoder ever read a header differently.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
// Zeroed memory: a damaged file whose scans leave parts of the picture unwritten then gives
// black there, the same on every run, and never what the heap held before.
#define STBI_MALLOC(bytes) std::calloc(1, bytes)
#define STBI_REALLOC(p, bytes) std::realloc(p, bytes)
#define STBI_FREE(p) std::free(p)
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide);

namespace {

std::string NotAPicture(const std::string& what, const std::string& why) {
  return "File '" + what + "' is not a readable JPEG or BMP picture (" + why + ")";
}

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255.
std::uint8_t Channel(std::uint32_t value, std::uint32_t mask) {
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;  // the guard refuses empty masks
  const std::uint64_t top = mask >> shift;
  const std::uint64_t v = (value & mask) >> shift;
  return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
}

// BMP, uncompressed or run-length coded, every offset and size already checked against the file by the guard.
void DecodeBmp(const std::uint8_t* data, std::size_t bytes, const PictureHeader& header,
               Picture& picture) {
  const PictureHeader::Bmp& bmp = header.bmp;
  const int w = header.width, h = header.height;
  picture.width = w;
  picture.height = h;
  picture.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  auto put_index = [&](int x, int stored, int index) {
    if (index >= bmp.colours) return;  // a colour the palette lacks: black
    const int y = h - 1 - stored;
    std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    const std::uint8_t* entry =
        data + bmp.palette + static_cast<std::size_t>(index) * bmp.palette_entry;
    out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
  };
  if (bmp.rle) {
    // Pixels the stream skips stay black.
    WalkBmpRle(data, bmp.pixels, bytes, bmp.bits, w, h, put_index);
    return;
  }
  for (int stored = 0; stored < h; ++stored) {
    const std::uint8_t* src = data + bmp.pixels + static_cast<std::size_t>(stored) * bmp.row_bytes;
    const int y = bmp.top_down ? stored : h - 1 - stored;
    std::uint8_t* out = &picture.rgb[static_cast<std::size_t>(y) * w * 3];
    for (int x = 0; x < w; ++x, out += 3) {
      if (bmp.bits <= 8) {
        const int per_byte = 8 / bmp.bits;
        const int byte = src[x / per_byte];
        const int shift = 8 - bmp.bits * (x % per_byte + 1);
        const int index = (byte >> shift) & ((1 << bmp.bits) - 1);
        if (index >= bmp.colours) continue;  // a colour the palette lacks: black
        const std::uint8_t* entry = data + bmp.palette + static_cast<std::size_t>(index) *
                                                             bmp.palette_entry;
        out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
      } else if (bmp.bits == 24) {
        const std::uint8_t* p = src + x * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      } else {
        const std::uint8_t* p = src + x * (bmp.bits / 8);
        std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8);
        if (bmp.bits == 32) v |= (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        for (int c = 0; c < 3; ++c) out[c] = Channel(v, bmp.masks[c]);
      }
    }
  }
}

}  // namespace

bool DecodePictureBytes(const std::uint8_t* data, std::size_t bytes, const std::string& what,
                        Picture& picture, std::string& error) {
  PictureHeader header;
  std::string reason;
  if (!CheckPictureBytes(data, bytes, header, reason)) {
    error = NotAPicture(what, reason);
    return false;
  }
  if (header.kind == PictureKind::Bmp) {
    DecodeBmp(data, bytes, header, picture);
    return true;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(data, static_cast<int>(bytes), &w, &h, &channels, STBI_rgb);
  if (pixels == nullptr) {
    const char* why = stbi_failure_reason();
    error = NotAPicture(what, why != nullptr ? why : "the decoder gave no reason");
    return false;
  }
  if (w != header.width || h != header.height) {  // never expected; refused all the same
    stbi_image_free(pixels);
    error = NotAPicture(what, "its size reads differently on a second look");
    return false;
  }
  picture.width = w;
  picture.height = h;
  picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
  stbi_image_free(pixels);
  return true;
}

bool DecodePictureFile(const std::string& path, Picture& picture, std::string& error) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    error = "File not found: '" + path + "'";
    return false;
  }
  if (ec) {
    error = "Cannot open file '" + path + "' (" + ec.message() + ")";
    return false;
  }
  // A folder, a device or a pipe would never end or block the program: only plain files.
  if (!std::filesystem::is_regular_file(status)) {
    error = "File '" + path + "' is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open file '" + path + "'";
    return false;
  }
  // Read up to one byte past the cap, so a file that grows meanwhile is still refused.
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  while (in && bytes.size() <= kMaxPictureFileBytes) {
    in.read(reinterpret_cast<char*>(chunk), sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  if (in.bad()) {
    error = "Cannot read file '" + path + "'";
    return false;
  }
  return DecodePictureBytes(bytes.data(), bytes.size(), path, picture, error);
}
