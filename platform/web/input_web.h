#pragma once
// Input in a browser, for the forms' and the panels' backends: keys as Windows virtual-key
// codes, the mouse, the wheel and fingers on the page's canvas as pointer inputs.
//
// Implements: the keys the programs see (letters, digits, F1 to F12, the keypad's digits,
//   Escape, Return, space, the arrows and the keys about them, Shift, Ctrl, Alt), pressed and
//   released anywhere on the page, with key repeats as further presses; the wheel's notches
//   where the pointer is (a wheel that scrolls by pixels or pages counts 100 pixels or a page a
//   notch); the left button's press on the canvas, its moves while down and its release
//   anywhere; fingers down, moving and up on the canvas (their copies as mouse events are
//   dropped: the finger itself comes). Positions are in the canvas's backing pixels (CSS
//   pixels times the backing store's size over the canvas's size on the page).
// Emulates: nothing.
// Leaves out: joysticks (a browser shows a gamepad only to the page's own script); other mouse
//   buttons; a wheel turned only sideways. F1 is kept from the browser (its help page).
#include <vector>

#include "forms/input_event.h"

struct WebInput {
  enum class Kind { KeyDown, KeyUp, Pointer };
  Kind kind = Kind::Pointer;
  int key_code = 0;    // KeyDown and KeyUp
  InputEvent pointer;  // Pointer: a Wheel, PointerDown, PointerMove or PointerUp
};

// Starts listening to the page (once; later calls do nothing).
void StartWebInput();
// What came since the last call, in order.
std::vector<WebInput> TakeWebInputs();
