#pragma once
// The no-data flag: while the link is down, or a read of the pass failed, each instrument shows
// a red flag with white letters across its lower half, as a real instrument shows its OFF flag
// when it loses power or signal. The flag is plain geometry (no texture), so it needs nothing
// loaded and survives every rebuild of the window.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "glpanel/draw_list.h"
#include "glpanel/instrument.h"

inline constexpr const char* kNoDataFlagText = "OFF";

// One rectangle of the flag in the gauge quad's units (-1 ... 1 across the instrument).
struct FlagRect {
  float x0, y0, x1, y1;
  bool white;  // a pixel of a letter; else the red field
};

// The red field first, then each lit pixel of the letters (5 by 7 cells each, one cell apart).
inline std::vector<FlagRect> NoDataFlagShape() {
  static constexpr std::array<const char*, 7> kO = {
      ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
  static constexpr std::array<const char*, 7> kF = {
      "#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  const std::array<const std::array<const char*, 7>*, 3> letters = {&kO, &kF, &kF};
  constexpr float kCell = 0.055f;
  constexpr float kTop = -0.25f;  // the field spans -0.70 ... -0.20
  constexpr float kLeft = -kCell * 17 / 2;
  std::vector<FlagRect> shape;
  shape.push_back({-0.55f, -0.70f, 0.55f, -0.20f, false});
  for (std::size_t l = 0; l < letters.size(); ++l) {
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if ((*letters[l])[row][col] != '#') continue;
        const float x = kLeft + kCell * static_cast<float>(l * 6 + static_cast<std::size_t>(col));
        const float y = kTop - kCell * static_cast<float>(row + 1);
        shape.push_back({x, y, x + kCell, y + kCell, true});
      }
    }
  }
  return shape;
}

// A flag over each instrument, drawn last: identity, the instrument's centre, the flag, whose
// size is 1 where the dial fills the gauge quad as the six-pack's do.
inline void AddNoDataFlags(DrawList& list, std::span<const Position> instruments,
                           float size = 1) {
  for (const Position& at : instruments) {
    list.push_back(OpIdentity());
    list.push_back(OpTranslate(at.x, at.y, at.z));
    list.push_back(OpFlag(size));
  }
}
