// Focus for SDL's message boxes under X11 (platform/sdl2/box_focus_x11_sdl2.h). SDL maps its
// box window but leaves the keyboard focus where it was; without a window manager that is
// nowhere, so Return and Escape reach no box.
//
// Implements: the focus given to a newly mapped box of the title asked, whenever no window has
//   it, from a thread of its own on a display connection of its own, while the box is up.
// Emulates: nothing.
// Leaves out: telling this program's box from another program's box of the same title that
//   came up at the same moment (either gets the focus; the other when the first has gone).
#include "platform/sdl2/box_focus_x11_sdl2.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

Display* focus_display = nullptr;
XErrorHandler previous_handler = nullptr;

// A box that goes between the look and the focus call is no error of the program's.
int IgnoreOurErrors(Display* display, XErrorEvent* event) {
  if (display == focus_display) return 0;
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

bool HasTitle(Display* d, Window w, const std::string& title) {
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (Atom property : {net_name, static_cast<Atom>(XA_WM_NAME)}) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 256, False,
                           property == net_name ? utf8 : AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      const bool same = format == 8 && std::string(reinterpret_cast<char*>(data), count) == title;
      XFree(data);
      if (same) return true;
    }
  }
  return false;
}

std::set<Window> WindowsTitled(Display* d, const std::string& title, bool viewable_only) {
  std::set<Window> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    if (!HasTitle(d, children[i], title)) continue;
    XWindowAttributes a;
    if (viewable_only && (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)) {
      continue;
    }
    found.insert(children[i]);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

struct BoxFocusX11::State {
  std::atomic<bool> stop{false};
  std::thread thread;
};

BoxFocusX11::BoxFocusX11(const std::string& title) : state_(nullptr) {
  if (std::getenv("DISPLAY") == nullptr || focus_display != nullptr) return;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return;
  focus_display = d;
  previous_handler = XSetErrorHandler(&IgnoreOurErrors);
  state_ = new State;
  // The boxes of that title already up belong to other programs or earlier questions.
  const std::set<Window> before = WindowsTitled(d, title, false);
  state_->thread = std::thread([this, d, title, before] {
    while (!state_->stop.load()) {
      Window focus = None;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d)) {
        for (Window w : WindowsTitled(d, title, true)) {
          if (before.count(w) != 0) continue;
          XRaiseWindow(d, w);
          XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
          break;
        }
        XSync(d, False);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

BoxFocusX11::~BoxFocusX11() {
  if (state_ == nullptr) return;
  state_->stop = true;
  state_->thread.join();
  delete state_;
  XCloseDisplay(focus_display);
  // Our handler goes, unless someone set another over it meanwhile.
  XErrorHandler current = XSetErrorHandler(previous_handler);
  if (current != &IgnoreOurErrors) XSetErrorHandler(current);
  focus_display = nullptr;
  previous_handler = nullptr;
}
