#pragma once
// What a person does to a display, as the backends deliver it: keys, the mouse wheel, a press,
// move or release of the mouse or a finger, a joystick's buttons and hats (encoder boards show
// up as joysticks or as keyboards).

#include <string>

enum class InputKind {
  KeyDown,            // code: the Windows virtual-key code; shift: a Shift key is down
  Wheel,              // notches: + away from the user; x, y: where the pointer is
  PointerDown,        // the left button or a finger goes down at x, y
  PointerMove,        // ... moves to x, y while down
  PointerUp,          // ... comes up
  JoystickButton,     // device: the joystick's number; code: the button, pressed
  JoystickHat,        // device, code: the hat; hat: the direction it was pushed to
  JoystickAttached,   // device: its number; text: its name and what it has
};

// Hat directions, one at a time.
enum class HatDirection { Up, Right, Down, Left };

struct InputEvent {
  InputKind kind = InputKind::KeyDown;
  int code = 0;
  bool shift = false;
  int notches = 0;
  // In pixels of the window's client area, as the backend sees it (the display converts).
  double x = 0, y = 0;
  int finger = -1;  // -1 the mouse; otherwise which finger
  int device = 0;
  HatDirection hat = HatDirection::Up;
  std::string text{};
};
