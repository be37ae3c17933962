// The floor of the Wine benchmark: a hidden top-level window of class ZerafinBenchEcho that
// answers the link's registered message with 1 and does nothing else, so a send to it costs one
// bare round trip between two processes. Prints "ready" once the window exists; ends on WM_CLOSE,
// when its standard input ends, or after SECONDS (default 600).
//
// Usage: wine_echo_window [SECONDS]

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "link/request_block.h"

namespace {

UINT link_message = 0;

LRESULT CALLBACK EchoProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == link_message) return 1;
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Ends the program when the benchmark that started it goes away without closing the window.
DWORD WINAPI WatchInput(void*) {
  char buffer[64];
  DWORD got = 0;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
  }
  ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
  link_message = RegisterWindowMessageA(kLinkMessageName);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &EchoProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZerafinBenchEcho";
  if (link_message == 0 || RegisterClassA(&wc) == 0) {
    std::fprintf(stderr, "wine_echo_window: cannot register (error %lu)\n", GetLastError());
    return 1;
  }
  HWND window = CreateWindowExA(0, wc.lpszClassName, wc.lpszClassName, WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "wine_echo_window: CreateWindowExA failed (error %lu)\n", GetLastError());
    return 1;
  }
  if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE) {
    CreateThread(nullptr, 0, &WatchInput, nullptr, 0, nullptr);
  }
  SetTimer(window, 1, static_cast<UINT>(seconds > 0 ? seconds : 600) * 1000, nullptr);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    DispatchMessageA(&msg);
  }
  return 0;
}
