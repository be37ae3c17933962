#pragma once
// The window services the form toolkit needs, one call each, and the message loop over them.
// Backends: platform/sdl2/forms_sdl2.cpp (Linux), platform/win32/forms_win32.cpp (Windows).

#include <cstdint>
#include <memory>
#include <vector>

#include "forms/forms.h"

enum class WindowEvent { None, Close, Expose, Resized, Input };

struct WindowEventInfo {
  WindowEvent kind = WindowEvent::None;
  int width_px = 0, height_px = 0;  // Resized: the new client size
  InputEvent input{};                // Input: pointer positions in the window's pixels
};

class FormsOs {
 public:
  virtual ~FormsOs() = default;
  // Creates the form's window, hidden, with its caption, client size (the form's device
  // size), border and placement.
  virtual bool CreateFormWindow(const Form& form) = 0;
  virtual void ShowFormWindow() = 0;
  virtual void DestroyFormWindow() = 0;
  virtual void SetWindowCaption(const std::string& caption) = 0;
  // The painter over the window's back buffer (valid while the window exists).
  virtual Painter& BackBuffer() = 0;
  // Puts these rectangles of the back buffer on the screen, in one update.
  virtual void Present(const std::vector<PixelRect>& rects) = 0;
  // Waits up to timeout_ms (-1: no limit) for the next window event.
  virtual WindowEventInfo WaitEvent(int timeout_ms) = 0;
  // Where the window is: its monitor, and its client area from that monitor's corner.
  virtual bool WindowScreenRect(ScreenRect& rect) {
    (void)rect;
    return false;
  }
  // How many monitors the system has now.
  virtual int MonitorCount() { return 1; }
  // A monotonic clock.
  virtual std::int64_t NowMs() = 0;
};

// The backend of this platform.
FormsOs& PlatformFormsOs();

// Shows `form` (loading it first if needed), centred when first shown.
bool ShowForm(Form& form, FormsOs& os);
// Draws what changed on the form and puts it on the screen; also updates the caption.
void PaintChanges(Form& form, FormsOs& os);
// Runs the form's message loop until the form has unloaded: window events, timer ticks (one at
// a time, never overlapping) and lazy painting of what changed. Closing the window unloads
// the form.
void RunMessageLoop(Form& form, FormsOs& os);
