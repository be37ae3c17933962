// The time from a wheel notch to the new value in zerafinSIM's data area, which the display's
// tick or frame that wrote it reads back and draws: sends the window a wheel press and release
// (X events, as the X server delivers a wheel notch) and reads the value through the link every
// 0.2 ms until it changes.
// Usage: notch_latency WINDOW_ID X Y OFFSET COUNT   (prints one time per notch, in ms)
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "link/link_os.h"
#include "link/sim_link.h"

namespace {
std::uint16_t Read(SimLink& link, std::uint32_t offset) {
  std::uint16_t value = 0;
  LinkResult r = kLinkOkay;
  if (link.LinkRead(offset, 2, &value, r)) link.LinkProcess(r);
  return value;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s WINDOW_ID X Y OFFSET COUNT\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const auto offset = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
  const int count = std::atoi(argv[5]);
  SimLink link(PlatformLinkOs());
  LinkResult r = kLinkOkay;
  if (!link.LinkOpen(0, r)) return 2;
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  for (int i = 0; i < count; ++i) {
    const std::uint16_t before = Read(link, offset);
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.button = Button4;
    e.xbutton.same_screen = True;
    const auto t0 = std::chrono::steady_clock::now();
    XSendEvent(display, window, True, ButtonPressMask, &e);
    e.xbutton.type = ButtonRelease;
    XSendEvent(display, window, True, ButtonReleaseMask, &e);
    XFlush(display);
    bool changed = false;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2)) {
      if (Read(link, offset) != before) {
        changed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!changed) {
      std::printf("no change\n");
      return 1;
    }
    std::printf("%.2f\n", ms);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(137 + 31 * (i % 5)));
  }
  link.LinkClose();
  XCloseDisplay(display);
  return 0;
}
