#include "forms/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb_image.h>

bool DecodePictureBytes(const std::uint8_t* data, std::size_t bytes, const std::string& what,
                        Picture& picture, std::string& error) {
  if (bytes > 0x7FFFFFFF) {
    error = "File '" + what + "' is too large to be a picture";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(data, static_cast<int>(bytes), &w, &h, &channels, STBI_rgb);
  if (pixels == nullptr) {
    error =
        "File '" + what + "' is not a readable JPEG or BMP picture (" + stbi_failure_reason() + ")";
    return false;
  }
  picture.width = w;
  picture.height = h;
  picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
  stbi_image_free(pixels);
  return true;
}

bool DecodePictureFile(const std::string& path, Picture& picture, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "File not found: '" + path + "' (" + std::strerror(errno) + ")";
    return false;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "Cannot read file '" + path + "'";
    return false;
  }
  return DecodePictureBytes(bytes.data(), bytes.size(), path, picture, error);
}
