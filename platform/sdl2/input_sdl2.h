#pragma once
// Input for the SDL2 backends (the forms' and the panels'): keys as Windows virtual-key codes,
// and joysticks (game controllers, encoder boards) as numbered buttons and hats.
//
// Implements: the key codes; opening every joystick SDL finds, at start and when plugged in,
//   numbered in the order SDL found them, with their buttons and hats delivered whether or not
//   a window of ours has the focus (a cockpit's displays rarely do).
// Emulates: a joystick for tests and for trying bindings without a board: with
//   ZERAFIN_VIRTUAL_JOYSTICK=FIFO the backend adds SDL's virtual joystick (16 buttons, 1 hat)
//   and sets it from lines read from that FIFO: "button N down", "button N up",
//   "hat N up|right|down|left|centre".
// Leaves out: axes (encoders and buttons send buttons and hats).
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
