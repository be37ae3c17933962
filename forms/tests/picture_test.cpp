// Picture decoding: every layout of bitmap we read gives the same pixels, and every damaged,
// truncated or oversized file is refused with a message naming it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/picture.h"
#include "forms/picture_guard.h"

namespace {

const std::string kDir = ZERAFIN_PICTURES_DIR;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 7 x 5 test picture: white, a black middle row, red top-left and blue bottom-right.
std::uint32_t Expected(int x, int y, bool two_colours) {
  if (y == 2) return 0x000000;
  if (two_colours) return 0xFFFFFF;
  if (x == 0 && y == 0) return 0x0000FF;  // 0x00BBGGRR
  if (x == 6 && y == 4) return 0xFF0000;
  return 0xFFFFFF;
}

TEST(Picture, EveryBitmapLayoutGivesTheSamePixels) {
  for (const char* name : {"rgb24.bmp", "rgb24_top_down.bmp", "rgb32.bmp", "rgb565.bmp",
                           "argb32.bmp", "pal8.bmp", "pal4.bmp", "core_pal8.bmp", "mono1.bmp",
                           // run-length coded, with runs, pixels as they stand, a move up
                           // over the black row (skipped pixels are black) and both ends
                           "rle8.bmp", "rle4.bmp"}) {
    SCOPED_TRACE(name);
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodePictureFile(kDir + "/good/" + name, p, error)) << error;
    ASSERT_EQ(p.width, 7);
    ASSERT_EQ(p.height, 5);
    ASSERT_EQ(p.rgb.size(), 7u * 5 * 3);
    const bool mono = std::strcmp(name, "mono1.bmp") == 0;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(p.PixelColour(x, y), Expected(x, y, mono)) << x << "," << y;
      }
    }
  }
}

TEST(Picture, AJpegDecodesAtItsOwnSize) {
  Picture p;
  std::string error;
  ASSERT_TRUE(DecodePictureFile(kDir + "/good/gradient_16x16.jpg", p, error)) << error;
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(p.height, 16);
  // A red-to-blue gradient from top to bottom.
  EXPECT_GT(p.PixelColour(8, 0) & 0xFF, 200u);
  EXPECT_GT((p.PixelColour(8, 15) >> 16) & 0xFF, 200u);
}

TEST(Picture, BadPicturesAreRefusedWithTheFileNamed) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"jpeg_seven_bytes.jpg", "Huffman table is cut short"},
      {"jpeg_huffman_257_codes.jpg", "declares 257 codes"},
      {"jpeg_26000x26000.jpg", "declares 26000 x 26000 pixels"},
      {"jpeg_zero_width.jpg", "no pixels (0 x 16)"},
      {"jpeg_zero_height.jpg", "no pixels (16 x 0)"},
      {"jpeg_truncated.jpg", "truncated"},
      {"bmp_26000x26000.bmp", "declares 26000 x 26000 pixels"},
      {"bmp_4128781x139.bmp", "declares 4128781 x 139 pixels"},
      {"bmp_zero_width.bmp", "no pixels (0 x 16)"},
      {"bmp_zero_height.bmp", "no pixels (16 x 0)"},
      {"bmp_truncated_pixels.bmp", "truncated"},
      {"bmp_truncated_header.bmp", "truncated"},
      {"empty.bmp", "empty"},
      {"not_a_picture.jpg", "neither a JPEG nor a BMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kDir + "/bad/" + c.file;
    Picture p;
    std::string error;
    EXPECT_FALSE(DecodePictureFile(path, p, error));
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Cut anywhere short of its end, a good picture is refused, never decoded from what is missing.
TEST(Picture, EveryTruncationIsRefused) {
  for (const char* name : {"good/gradient_16x16.jpg", "good/rgb24.bmp", "good/pal4.bmp",
                           "good/rgb565.bmp", "good/core_pal8.bmp", "good/rle8.bmp",
                           "good/rle4.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> whole = ReadAll(kDir + "/" + name);
    ASSERT_FALSE(whole.empty());
    for (std::size_t n = 0; n < whole.size(); ++n) {
      Picture p;
      std::string error;
      ASSERT_FALSE(DecodePictureBytes(whole.data(), n, "cut", p, error)) << n << " bytes";
    }
    Picture p;
    std::string error;
    EXPECT_TRUE(DecodePictureBytes(whole.data(), whole.size(), "whole", p, error)) << error;
  }
}

// Run-length coded BMPs that are damaged: a coding that does not fit the pixel size, or rows
// top first, is refused; runs and moves past the picture's edges are cut off there.
TEST(Picture, RunLengthCodingOutsideTheRulesIsRefusedOrCutOff) {
  const std::vector<std::uint8_t> rle8 = ReadAll(kDir + "/good/rle8.bmp");
  ASSERT_GT(rle8.size(), 70u);
  const std::size_t stream = rle8[10];  // where the coded pixels start
  auto decode = [](std::vector<std::uint8_t> b, Picture& p, std::string& error) {
    return DecodePictureBytes(b.data(), b.size(), "rle", p, error);
  };
  struct Refused {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    const char* reason;
  };
  const Refused refused[] = {
      {"8-bit coding of 4-bit pixels", 28, 4, "run-length coding of 4-bit pixels"},
      {"4-bit coding of 8-bit pixels", 30, 2, "run-length coding of 8-bit pixels"},
      {"rows top first", 25, 0xFF, "top row first"},
      {"a JPEG inside", 30, 4, "not read (4)"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> b = rle8;
    if (c.at == 25) {
      for (std::size_t i = 22; i < 26; ++i) b[i] = 0xFF;  // height -1
    } else {
      b[c.at] = c.value;
    }
    Picture p;
    std::string error;
    EXPECT_FALSE(decode(b, p, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  {
    // The bottom row's first run is 200 long: the row is filled, the rest of the run dropped.
    std::vector<std::uint8_t> b = rle8;
    b[stream] = 200;
    Picture p;
    std::string error;
    ASSERT_TRUE(decode(b, p, error)) << error;
    EXPECT_EQ(p.PixelColour(6, 4), 0xFFFFFFu);  // the run's white where blue came after it
    EXPECT_EQ(p.PixelColour(0, 3), 0xFFFFFFu);  // the next row as it was
    EXPECT_EQ(p.PixelColour(0, 0), 0x0000FFu);
  }
  {
    // A move up past the top: nothing more is drawn and nothing is read past the picture.
    std::vector<std::uint8_t> b = rle8;
    const std::size_t move = stream + 14;  // the move over the middle row
    ASSERT_EQ(b[move + 1], 2);
    b[move + 3] = 250;
    Picture p;
    std::string error;
    ASSERT_TRUE(decode(b, p, error)) << error;
    EXPECT_EQ(p.PixelColour(0, 3), 0xFFFFFFu);
    EXPECT_EQ(p.PixelColour(0, 1), 0x000000u);  // skipped: black
    EXPECT_EQ(p.PixelColour(0, 0), 0x000000u);
  }
}

// A BMP header of the given size and nothing after it: refused for its size, or else (having
// passed the caps) for being truncated.
std::string HeaderOnlyReason(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> b(54, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1, b[28] = 24;
  PictureHeader header;
  std::string reason;
  EXPECT_FALSE(CheckPictureBytes(b.data(), b.size(), header, reason));
  return reason;
}

TEST(PictureGuard, SizeCapsHoldAtTheirEdges) {
  EXPECT_EQ(HeaderOnlyReason(8192, 2730), "it is truncated");  // 64 MB less a little
  EXPECT_EQ(HeaderOnlyReason(2730, -8192), "it is truncated");  // top row first
  EXPECT_NE(HeaderOnlyReason(8192, 2731).find("more than 8192 a side or 64 MB"),
            std::string::npos);
  EXPECT_NE(HeaderOnlyReason(8193, 1).find("declares 8193 x 1"), std::string::npos);
  EXPECT_NE(HeaderOnlyReason(1, -8193).find("declares 1 x 8193"), std::string::npos);
  EXPECT_NE(HeaderOnlyReason(1, INT32_MIN).find("declares 1 x 2147483648"), std::string::npos);
  EXPECT_NE(HeaderOnlyReason(-5, 5).find("no pixels"), std::string::npos);
}

// A progressive JPEG of the given size with `scans` scans of all three components, each of one
// byte of coded data: what the guard sees of a file made to keep the decoder busy.
std::vector<std::uint8_t> ManyScans(int width, int height, int scans) {
  std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  j.resize(j.size() + 64, 1);
  for (int table_class : {0x00, 0x10}) {  // one DC and one AC table of a single code
    const std::uint8_t dht[] = {0xFF, 0xC4, 0x00, 0x14, static_cast<std::uint8_t>(table_class),
                                1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    j.insert(j.end(), std::begin(dht), std::end(dht));
  }
  const std::uint8_t sof[] = {0xFF, 0xC2, 0x00, 0x11, 8,
                              static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                              static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                              3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  j.insert(j.end(), std::begin(sof), std::end(sof));
  for (int i = 0; i < scans; ++i) {
    const std::uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x0C, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0x00};
    j.insert(j.end(), std::begin(sos), std::end(sos));
  }
  j.push_back(0xFF);
  j.push_back(0xD9);
  return j;
}

TEST(PictureGuard, ScanWorkIsBoundedBySizeAndCount) {
  struct Case {
    int width, height, scans;
    const char* reason;  // empty: passes the guard
  };
  const Case cases[] = {
      {16, 16, 64, ""},
      {16, 16, 65, "more than 64 scans"},
      {8192, 2730, 6, ""},                                    // 18 passes
      {8192, 2730, 7, "7 scans of 8192 x 2730 pixels would take too long"},
      {2048, 2048, 35, ""},  // 105 passes over a fifth of the largest: about 21 of it
      {2048, 2048, 36, "36 scans of 2048 x 2048"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                 std::to_string(c.scans));
    const std::vector<std::uint8_t> j = ManyScans(c.width, c.height, c.scans);
    PictureHeader header;
    std::string reason;
    EXPECT_EQ(CheckPictureBytes(j.data(), j.size(), header, reason), c.reason[0] == '\0');
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

TEST(Picture, OnlyPlainFilesAreRead) {
  const std::string dir = ::testing::TempDir() + "/picture_folder";
  std::filesystem::create_directories(dir);
  Picture p;
  std::string error;
  EXPECT_FALSE(DecodePictureFile(dir, p, error));
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(DecodePictureFile(dir + "/none.bmp", p, error));
  EXPECT_NE(error.find("File not found: '" + dir + "/none.bmp'"), std::string::npos) << error;
  // A device that never ends: refused before a byte is read.
  if (std::filesystem::exists("/dev/zero")) {
    EXPECT_FALSE(DecodePictureFile("/dev/zero", p, error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
  }
  std::filesystem::remove_all(dir);
}

// What the fuzzer started from and what it once found: decoded or refused, never more (the
// sanitizer build is where this shows a fault).
TEST(Picture, FuzzSeedsAndFindingsDecodeOrAreRefused) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZERAFIN_FUZZ_SEEDS_DIR)) {
    SCOPED_TRACE(entry.path().string());
    const std::vector<std::uint8_t> bytes = ReadAll(entry.path().string());
    Picture p;
    std::string error;
    if (DecodePictureBytes(bytes.data(), bytes.size(), "seed", p, error)) {
      EXPECT_EQ(p.rgb.size(), static_cast<std::size_t>(p.width) * p.height * 3);
    } else {
      EXPECT_NE(error.find("'seed'"), std::string::npos) << error;
    }
    ++files;
  }
  EXPECT_GT(files, 20);
}

}  // namespace
