// The radio's readout label on a form of its own, and where the ink of what it draws is: the
// fixture of the tests that look at where a label's text lands.
#pragma once

#include <algorithm>
#include <string>

#include "forms/forms.h"

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  int columns = 0;                                              // how many columns hold ink
};

// Where the pixels brighter than `threshold` in every channel are.
inline InkBox FindInk(const Picture& p, int threshold) {
  InkBox b;
  for (int x = 0; x < p.width; ++x) {
    bool inked = false;
    for (int y = 0; y < p.height; ++y) {
      const Colour c = p.PixelColour(x, y);
      if (RedOf(c) > threshold && GreenOf(c) > threshold && BlueOf(c) > threshold) {
        inked = true;
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
    }
    b.columns += inked ? 1 : 0;
  }
  return b;
}

// A readout's label as frmMain has it (65 × 25 pixels at 20, 10, white bold text centred on
// black) on a black 120 × 60 form.
struct ReadoutLabel {
  Form form;
  Label label;

  explicit ReadoutLabel(const std::string& text) {
    form.SetClientSize(120 * 15, 60 * 15);
    form.SetBackColor(Rgb(0, 0, 0));
    label.Move(20 * 15, 10 * 15, 65 * 15, 25 * 15);
    label.SetBackColor(Rgb(0, 0, 0));
    label.SetForeColor(Rgb(255, 255, 255));
    label.SetAlignment(Alignment::Centre);
    label.SetFont({"Arial Black", 8.25, true});
    label.SetCaption(text);
    form.Add(label);
  }
};
