#pragma once
// Input for the SDL2 backends (the forms' and the panels'): keys as Windows virtual-key codes,
// the mouse and fingers as pointer inputs, and joysticks (game controllers, encoder boards) as
// numbered buttons and hats.
//
// Implements: the key codes; the wheel's notches where the pointer is, the left button's press,
//   drag and release, and fingers down, moving and up (SDL's mouse copy of a touch is dropped:
//   the finger itself comes); opening every joystick SDL finds, at start and when plugged in,
//   numbered in the order SDL found them, with their buttons and hats delivered whether or not
//   a window of ours has the focus (a cockpit's displays rarely do).
// Emulates: a joystick for tests and for trying bindings without a board: with
//   ZERAFIN_VIRTUAL_JOYSTICK=FIFO the backend adds SDL's virtual joystick (16 buttons, 1 hat)
//   and sets it from lines read from that FIFO: "button N down", "button N up",
//   "hat N up|right|down|left|centre".
// Leaves out: axes (encoders and buttons send buttons and hats); other mouse buttons; a wheel
//   turned only sideways.
#include <SDL.h>

#include "forms/input_event.h"

// The Windows virtual-key code of an SDL key, or -1 for a key the programs do not see.
int VirtualKeyOfSdl2(SDL_Keycode key);

// Starts SDL's joystick subsystem (after the video's); false when it cannot (no joysticks then).
bool StartJoysticksSdl2();
// Reads the virtual joystick's FIFO, when there is one; called before each wait for events.
void PollVirtualJoystickSdl2();
// The input a joystick event is, if any: true with `input` set.
bool JoystickInputSdl2(const SDL_Event& e, InputEvent& input);

// The SDL window ID a wheel, mouse button, mouse motion or finger event came to: true with
// `window` set; false for any other event.
bool PointerWindowSdl2(const SDL_Event& e, Uint32& window);

// The input a wheel, mouse button, mouse motion or finger event is, if any: true with `input`
// set. Fingers come as fractions of the window: `size(true)` and `size(false)`, asked only for
// a finger, are the window's width and height in the pixels the input is in.
template <class Size>
bool PointerInputSdl2(const SDL_Event& e, Size&& size, InputEvent& input) {
  switch (e.type) {
    case SDL_MOUSEWHEEL: {
      if (e.wheel.y == 0) return false;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      input.kind = InputKind::Wheel;
      input.notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      input.x = x;
      input.y = y;
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return false;
      input.kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::PointerDown : InputKind::PointerUp;
      input.x = e.button.x;
      input.y = e.button.y;
      return true;
    case SDL_MOUSEMOTION:
      if ((e.motion.state & SDL_BUTTON_LMASK) == 0 || e.motion.which == SDL_TOUCH_MOUSEID) {
        return false;
      }
      input.kind = InputKind::PointerMove;
      input.x = e.motion.x;
      input.y = e.motion.y;
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      input.kind = e.type == SDL_FINGERDOWN ? InputKind::PointerDown
                   : e.type == SDL_FINGERUP ? InputKind::PointerUp
                                            : InputKind::PointerMove;
      input.finger = static_cast<int>(e.tfinger.fingerId & 0x7FFFFFFF);
      input.x = e.tfinger.x * size(true);
      input.y = e.tfinger.y * size(false);
      return true;
    default:
      return false;
  }
}
