#pragma once
// A drawing surface in memory that draws exactly as the platform's window does: same fonts,
// same text rendering. Tests and benchmarks use it to render the expected look of a form.

#include <memory>

#include "forms/forms.h"

class OffscreenCanvas {
 public:
  virtual ~OffscreenCanvas() = default;
  virtual Painter& Paint() = 0;
  // The pixels drawn so far, top row first, RGB.
  virtual Picture Pixels() const = 0;
};

// A canvas of the given size in pixels, or nullptr when the backend cannot make one.
std::unique_ptr<OffscreenCanvas> MakeOffscreenCanvas(int width_px, int height_px);
