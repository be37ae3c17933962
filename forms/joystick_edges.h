#pragma once
// What a joystick did between two looks at it, for backends that poll (Windows' joystick API):
// each button that went down and each direction the hat was pushed to, as input events.

#include <cstdint>
#include <vector>

#include "forms/input_event.h"

struct JoystickSample {
  std::uint32_t buttons = 0;  // bit n: button n is down
  int hat = -1;               // -1 centred, else a HatDirection
  bool operator==(const JoystickSample&) const = default;
};

// A point-of-view hat in hundredths of degrees (0 up, 9000 right; 65535 or more: centred) as
// the nearest of its four directions.
inline int HatOfPov(std::uint32_t pov) {
  if (pov >= 36000) return -1;
  return static_cast<int>(((pov + 4500) / 9000) % 4);
}

inline void JoystickEdges(int device, const JoystickSample& before, const JoystickSample& now,
                          std::vector<InputEvent>& out) {
  const std::uint32_t pressed = now.buttons & ~before.buttons;
  for (int b = 0; b < 32; ++b) {
    if ((pressed >> b & 1) == 0) continue;
    InputEvent e;
    e.kind = InputKind::JoystickButton;
    e.device = device;
    e.code = b;
    out.push_back(e);
  }
  if (now.hat >= 0 && now.hat != before.hat) {
    InputEvent e;
    e.kind = InputKind::JoystickHat;
    e.device = device;
    e.code = 0;
    e.hat = static_cast<HatDirection>(now.hat);
    out.push_back(e);
  }
}
