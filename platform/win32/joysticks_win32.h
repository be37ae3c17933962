#pragma once
// Joysticks on Windows for the forms' and the panels' backends, through the joystick API every
// Windows has (winmm): encoder boards and game controllers, numbered by their joystick id.
//
// Implements: a thread that looks at every joystick every 2 ms (so a button held for a few
//   milliseconds, as an encoder's notch is, still counts) and every second for joysticks
//   plugged in; the buttons that went down and the hat's pushes (forms/joystick_edges.h),
//   queued for the window's thread, which it wakes; a joystick's arrival with its name.
// Emulates: nothing.
// Leaves out: axes; more than one hat (the API has one point-of-view hat).
#include <windows.h>

#include <vector>

#include "forms/input_event.h"

// Starts the thread once; `wake` (may be null) gets a WM_NULL whenever inputs wait.
void StartJoysticksWin32(HWND wake);
// The inputs since the last call, in order.
std::vector<InputEvent> TakeJoystickInputsWin32();
