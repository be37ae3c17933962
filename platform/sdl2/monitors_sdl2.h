#pragma once
// Monitors under SDL2, for the window backends: 0 is the primary monitor; one that is not
// there is the primary.
#include <SDL.h>

#include <optional>

// The SDL window position for a window on `monitor`: centred there, or with its client area's
// corner at x, y from the monitor's corner (each given alone is centred on the other axis).
void PlaceOnMonitorSdl2(int monitor, std::optional<int> x, std::optional<int> y, int& out_x,
                        int& out_y);
// The window's monitor and its client area from that monitor's corner.
bool WindowPlaceSdl2(SDL_Window* window, int& monitor, int& x, int& y, int& width, int& height);
// The bounds of a monitor.
SDL_Rect MonitorBoundsSdl2(int monitor);
