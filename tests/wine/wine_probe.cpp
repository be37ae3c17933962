// A tiny Windows program the Wine harness is checked with.
//   wine_probe exit N     echoes one line of standard input, then exits with code N
//   wine_probe window T   shows a window titled T until it is closed or 60 s have passed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wparam, lparam);
}

int ShowProbeWindow(const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "ZerafinWineProbe";
  if (RegisterClassA(&wc) == 0) return 3;
  HWND window = CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                10, 200, 120, nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 4;
  SetTimer(window, 1, 60000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) DestroyWindow(window);
    DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
    char line[256] = {};
    if (std::fgets(line, sizeof line, stdin) != nullptr) std::printf("echo: %s", line);
    std::fflush(stdout);
    return std::atoi(argv[2]);
  }
  if (argc == 3 && std::strcmp(argv[1], "window") == 0) return ShowProbeWindow(argv[2]);
  std::fprintf(stderr, "usage: wine_probe exit N | wine_probe window TITLE\n");
  return 2;
}
