// Presses a key in the shown top-level window of a title (a panel program also has a hidden
// window of the same title): a key-down and a key-up message, as the keyboard would deliver
// them to the focused window.
// Usage: win_press_key TITLE VIRTUAL_KEY   (e.g. 27 for Escape); exit 1 when no such window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
  const char* title;
  HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  if (IsWindowVisible(window) && std::strcmp(title, search->title) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win_press_key TITLE VIRTUAL_KEY\n");
    return 2;
  }
  Search search{argv[1], nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  HWND window = search.found;
  if (window == nullptr) {
    std::fprintf(stderr, "win_press_key: no shown window titled \"%s\"\n", argv[1]);
    return 1;
  }
  const WPARAM key = static_cast<WPARAM>(std::atoi(argv[2]));
  const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  // Held, as a finger does, until the window goes (at most 60 s): a program that reads its key
  // table between passes sees a key that went down and up within one pass as never pressed,
  // and on a loaded machine a software-rendered pass can take a good part of a second.
  bool posted = PostMessageA(window, WM_KEYDOWN, key, down) != FALSE;
  for (int waited = 0; posted && waited < 60000 && IsWindow(window); waited += 50) Sleep(50);
  // A window that went away on the key-down needs no key-up.
  if (posted && IsWindow(window) && !PostMessageA(window, WM_KEYUP, key, up)) {
    posted = !IsWindow(window);
  }
  if (!posted) {
    std::fprintf(stderr, "win_press_key: PostMessage failed (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
