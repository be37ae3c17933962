// Measures where a needle went between two screenshots of a panel window: the direction, seen
// from an instrument's centre, of the pixels that became brighter.
//
// Usage: needle_angle BEFORE.ppm AFTER.ppm X Y DEPTH
//   X, Y   the instrument's centre in model-view units; DEPTH its distance from the eye
// Prints "angle DEGREES pixels N": DEGREES clockwise from straight up, 0 ... 360.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  int Luma(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
};

// Reads a binary PPM (P6, 8 bits per channel).
bool ReadPpm(const char* path, Image& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot open ") + path;
    return false;
  }
  std::string magic;
  int max_value = 0;
  in >> magic;
  auto skip_comments = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string line;
      std::getline(in, line);
      in >> std::ws;
    }
  };
  skip_comments();
  in >> image.width;
  skip_comments();
  in >> image.height;
  skip_comments();
  in >> max_value;
  in.get();
  if (magic != "P6" || image.width <= 0 || image.height <= 0 || max_value != 255 ||
      image.width > 10000 || image.height > 10000) {
    error = std::string(path) + " is not an 8-bit binary PPM";
    return false;
  }
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  if (!in) {
    error = std::string(path) + " is cut short";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: needle_angle BEFORE.ppm AFTER.ppm X Y DEPTH\n";
    return 2;
  }
  Image before, after;
  std::string error;
  if (!ReadPpm(argv[1], before, error) || !ReadPpm(argv[2], after, error)) {
    std::cerr << "needle_angle: " << error << "\n";
    return 2;
  }
  if (before.width != after.width || before.height != after.height) {
    std::cerr << "needle_angle: the screenshots differ in size\n";
    return 2;
  }
  const double ux = std::atof(argv[3]), uy = std::atof(argv[4]), depth = std::atof(argv[5]);

  // gluPerspective with a 45-degree vertical field: one unit at `depth` spans this many pixels,
  // the same across and down.
  const double px_per_unit =
      (after.height / 2.0) / (depth * std::tan(22.5 * std::numbers::pi / 180.0));
  const double cx = after.width / 2.0 + ux * px_per_unit;
  const double cy = after.height / 2.0 - uy * px_per_unit;
  // Between the hub and the dial's numerals.
  const double r_min = 0.2 * px_per_unit, r_max = 0.75 * px_per_unit;

  double sum_x = 0, sum_y = 0;
  int pixels = 0;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const double dx = x + 0.5 - cx, dy = cy - (y + 0.5);
      const double r = std::hypot(dx, dy);
      if (r < r_min || r > r_max) continue;
      const int gain = after.Luma(x, y) - before.Luma(x, y);
      if (gain < 40) continue;
      // Unit vectors, so the far end of the needle does not outweigh the near end.
      sum_x += gain * dx / r;
      sum_y += gain * dy / r;
      ++pixels;
    }
  }
  if (pixels < 5) {
    std::cerr << "needle_angle: nothing moved around (" << cx << ", " << cy << ")\n";
    return 1;
  }
  double angle = std::atan2(sum_x, sum_y) * 180.0 / std::numbers::pi;
  if (angle < 0) angle += 360.0;
  std::printf("angle %.1f pixels %d\n", angle, pixels);
  return 0;
}
