// Waits for a message box with the given title, prints its text and answers OK.
// Usage: win_box_text TITLE SECONDS
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

char text[4096];

BOOL CALLBACK FindText(HWND child, LPARAM) {
  char kind[64];
  GetClassNameA(child, kind, sizeof kind);
  // The box's text is its static control that is not the icon.
  if (lstrcmpiA(kind, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TITLE SECONDS\n", argv[0]);
    return 2;
  }
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000;
  HWND box = nullptr;
  // Found once it shows its text: the box is made before its controls are filled in.
  for (;;) {
    box = FindWindowA("#32770", argv[1]);
    text[0] = '\0';
    if (box != nullptr) EnumChildWindows(box, FindText, 0);
    if (text[0] != '\0') break;
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) {
      std::fprintf(stderr, "no message box titled \"%s\"\n", argv[1]);
      return 1;
    }
    Sleep(50);
  }
  std::printf("%s\n", text);
  std::fflush(stdout);
  return PostMessageA(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
}
