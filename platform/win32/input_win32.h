#pragma once
// The mouse on Windows for the forms' and the panels' backends: the window messages of the
// wheel and the left button as pointer inputs.
//
// Implements: the wheel's notches where the pointer is (a fine wheel's parts of a notch add up
//   to whole ones), the left button's press, moves while it is down and release, with the mouse
//   captured while it is down; a finger on a touch screen comes as the mouse Windows makes of
//   it.
// Emulates: nothing.
// Leaves out: other mouse buttons; the horizontal wheel; moves with the left button up.
#include <windows.h>

#include "forms/input_event.h"

// The input a WM_MOUSEWHEEL, WM_LBUTTONDOWN, WM_LBUTTONUP or WM_MOUSEMOVE message to `window`
// is, if any: true with `input` set. `wheel` holds the window's part of a notch between
// messages (0 at first).
bool PointerInputWin32(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int& wheel,
                       InputEvent& input);
