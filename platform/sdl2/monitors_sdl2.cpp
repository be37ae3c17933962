// Monitors under SDL2 (platform/sdl2/monitors_sdl2.h), for the form and GL backends.
//
// Implements: the bounds of SDL's displays (0 is the primary), a window's position on one,
//   and where a window is.
// Emulates: nothing.
// Leaves out: nothing.
#include "platform/sdl2/monitors_sdl2.h"

namespace {
int Existing(int monitor) {
  return monitor >= 0 && monitor < SDL_GetNumVideoDisplays() ? monitor : 0;
}
}  // namespace

void PlaceOnMonitorSdl2(int monitor, std::optional<int> x, std::optional<int> y, int& out_x,
                        int& out_y) {
  monitor = Existing(monitor);
  const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(monitor));
  const SDL_Rect bounds = MonitorBoundsSdl2(monitor);
  out_x = x ? bounds.x + *x : centred;
  out_y = y ? bounds.y + *y : centred;
}

bool WindowPlaceSdl2(SDL_Window* window, int& monitor, int& x, int& y, int& width,
                     int& height) {
  monitor = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds{0, 0, 0, 0};
  if (monitor < 0 || SDL_GetDisplayBounds(monitor, &bounds) != 0) return false;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  x -= bounds.x;
  y -= bounds.y;
  return true;
}

SDL_Rect MonitorBoundsSdl2(int monitor) {
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(Existing(monitor), &bounds);
  return bounds;
}
