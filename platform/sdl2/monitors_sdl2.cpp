// Monitors under SDL2: placing a window on one, and telling where a window is.
#include "platform/sdl2/monitors_sdl2.h"

// The SDL window position for a placement: centred on the monitor, or at x, y from its corner.
// A monitor that is not there is the primary one.
namespace {
int Centred(int monitor) { return static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(monitor)); }
}  // namespace

void PlaceOnMonitorSdl2(const ScreenPlacement& placement, int& x, int& y) {
  int monitor = placement.monitor;
  if (monitor < 0 || monitor >= SDL_GetNumVideoDisplays()) monitor = 0;
  SDL_Rect bounds{0, 0, 0, 0};
  if (!placement.x && !placement.y) {
    x = y = Centred(monitor);
    return;
  }
  SDL_GetDisplayBounds(monitor, &bounds);
  x = placement.x ? bounds.x + *placement.x : Centred(monitor);
  y = placement.y ? bounds.y + *placement.y : Centred(monitor);
}

bool WindowScreenRectSdl2(SDL_Window* window, ScreenRect& rect) {
  const int monitor = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds{0, 0, 0, 0};
  if (monitor < 0 || SDL_GetDisplayBounds(monitor, &bounds) != 0) return false;
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &rect.width, &rect.height);
  rect.monitor = monitor;
  rect.x = x - bounds.x;
  rect.y = y - bounds.y;
  return true;
}

SDL_Rect MonitorBoundsSdl2(int monitor) {
  if (monitor < 0 || monitor >= SDL_GetNumVideoDisplays()) monitor = 0;
  SDL_Rect bounds{0, 0, 0, 0};
  SDL_GetDisplayBounds(monitor, &bounds);
  return bounds;
}
