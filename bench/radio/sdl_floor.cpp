// The floor of the radio's window: a bare SDL window of the radio's size drawn by SDL's software
// path (its window surface, no GL), filled once and shown, then kept open until it is ended.
// With ZERAFIN_LAUNCHED_NS (CLOCK_REALTIME nanoseconds at the launch), prints
// "first_frame_ms T" when the first frame is shown.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Zerafin radio floor", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, 320, 240, 0);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xc8, 0xa6, 0x76));
  SDL_UpdateWindowSurface(window);
  if (const char* launched = std::getenv("ZERAFIN_LAUNCHED_NS")) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::fprintf(stderr, "first_frame_ms %.1f\n", (now - std::atoll(launched)) / 1e6);
  }
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
