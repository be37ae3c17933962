// Monitors on Windows (platform/win32/monitors_win32.h), for the form and GL backends.
//
// Implements: the monitors (EnumDisplayMonitors), the primary first, and the monitor of a
//   window.
// Emulates: one monitor, the screen, where the system enumerates none.
// Leaves out: nothing.
#include "platform/win32/monitors_win32.h"

namespace {

struct Found {
  std::vector<RECT> rects;
  std::vector<HMONITOR> handles;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoA(monitor, &info)) return TRUE;
  const bool primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  found->rects.insert(primary ? found->rects.begin() : found->rects.end(), info.rcMonitor);
  found->handles.insert(primary ? found->handles.begin() : found->handles.end(), monitor);
  return TRUE;
}

Found Enumerate() {
  Found found;
  EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&found));
  if (found.rects.empty()) {
    found.rects.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    found.handles.push_back(nullptr);
  }
  return found;
}

}  // namespace

std::vector<RECT> MonitorsWin32() { return Enumerate().rects; }

RECT MonitorBoundsWin32(int monitor) {
  const std::vector<RECT> all = MonitorsWin32();
  return monitor >= 0 && monitor < static_cast<int>(all.size()) ? all[monitor] : all[0];
}

int MonitorOfWindowWin32(HWND window) {
  const Found found = Enumerate();
  const HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  for (std::size_t i = 0; i < found.handles.size(); ++i) {
    if (found.handles[i] == m) return static_cast<int>(i);
  }
  return 0;
}
