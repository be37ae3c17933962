#pragma once
// Monitors under SDL2, for the window backends.
#include <SDL.h>

#include "forms/forms.h"

// The SDL window position for a placement: centred on the monitor, or at x, y from its corner.
// A monitor that is not there is the primary one.
void PlaceOnMonitorSdl2(const ScreenPlacement& placement, int& x, int& y);
// The window's monitor and its client area from that monitor's corner.
bool WindowScreenRectSdl2(SDL_Window* window, ScreenRect& rect);
// The bounds of a monitor (the primary one when `monitor` is not there).
SDL_Rect MonitorBoundsSdl2(int monitor);
