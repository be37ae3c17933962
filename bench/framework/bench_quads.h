#pragma once
// The benchmark's scene, shared by the framework panel and the floor program: 20 textured
// quads in a 5 x 4 grid, turning a little each frame, from one 64 x 64 texture.

#include <cstdint>
#include <vector>

inline constexpr int kBenchQuads = 20;
inline constexpr int kBenchTextureSize = 64;

// A dial-like picture: rings on a dark ground, red-green-blue bytes, bottom row first.
inline std::vector<std::uint8_t> BenchTexturePixels() {
  std::vector<std::uint8_t> rgb(kBenchTextureSize * kBenchTextureSize * 3);
  for (int y = 0; y < kBenchTextureSize; ++y) {
    for (int x = 0; x < kBenchTextureSize; ++x) {
      const int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
      const bool ring = (r2 / 64) % 3 == 0 && r2 < 30 * 30;
      std::uint8_t* p = &rgb[(y * kBenchTextureSize + x) * 3];
      p[0] = ring ? 240 : 20;
      p[1] = ring ? 240 : 30;
      p[2] = ring ? 200 : 60;
    }
  }
  return rgb;
}

struct BenchQuadPlace {
  float x, y, z;
  double angle;
};

inline BenchQuadPlace BenchPlace(int quad, long frame) {
  const int col = quad % 5, row = quad / 5;
  return {-4.0f + 2.0f * col, -3.0f + 2.0f * row, -12.0f,
          static_cast<double>((frame * 3 + quad * 17) % 360)};
}

// Frames run before the clock starts, and the default number timed.
inline constexpr long kBenchWarmupFrames = 100;
inline constexpr long kBenchDefaultFrames = 3000;
