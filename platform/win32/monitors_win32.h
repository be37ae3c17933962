#pragma once
// Monitors on Windows, numbered as the settings number them: 0 is the primary monitor, the
// others follow in the system's order.
#include <windows.h>

#include <vector>

std::vector<RECT> MonitorsWin32();
// The bounds of a monitor (the primary one when `monitor` is not there).
RECT MonitorBoundsWin32(int monitor);
// The number of the monitor that holds most of `window`.
int MonitorOfWindowWin32(HWND window);
