// Asks a window, found by its title, to close as its close box would (WM_CLOSE).
// Usage: win_close_window TITLE
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TITLE\n", argv[0]);
    return 2;
  }
  HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) {
    std::fprintf(stderr, "no window titled \"%s\"\n", argv[1]);
    return 1;
  }
  return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
