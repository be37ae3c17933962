#pragma once
// The platform services the GL framework needs for the panel form: its windows, display modes,
// the cursor, message boxes and the event pump. Backends live in
// platform/<os>/gl_platform_<os>.cpp; tests use a fake (glpanel/testing/fake_gl_os.h). What the
// programs decide on top of these (mode search, full screen, cursor counter, line breaks in
// boxes) lives in OGLUtils and the panel program.

#include <cstdint>
#include <string>

#include "forms/input_event.h"
#include "forms/message_box.h"
#include "glpanel/panel.h"

// Opaque OS handles (window, device context, rendering context); 0 is none.
using GlHandle = std::uintptr_t;

// The display-mode record (the DEVMODE fields the framework reads and writes).
struct DisplayModeRecord {
  std::uint32_t dmPelsWidth = 0;
  std::uint32_t dmPelsHeight = 0;
  std::uint32_t dmBitsPerPel = 0;
  std::uint32_t dmDisplayFrequency = 0;
  std::uint32_t dmFields = 0;
};
inline constexpr std::uint32_t kDmBitsPerPel = 0x40000;
inline constexpr std::uint32_t kDmPelsWidth = 0x80000;
inline constexpr std::uint32_t kDmPelsHeight = 0x100000;
inline constexpr std::uint32_t kDmDisplayFrequency = 0x400000;
inline constexpr std::uint32_t kModeFields = kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight;
inline constexpr std::uint32_t kModeFieldsWithRefresh = kModeFields | kDmDisplayFrequency;
inline constexpr std::uint32_t kCdsFullScreen = 4;
inline constexpr std::int32_t kDispChangeSuccessful = 0;
inline constexpr std::int32_t kDispChangeBadMode = -2;

// GetDeviceCaps indices.
inline constexpr int kHorzRes = 8;
inline constexpr int kVertRes = 10;
inline constexpr int kBitsPixel = 12;
inline constexpr int kVRefresh = 116;

// What the OS tells the framework about its forms; called only from inside PumpEvents and the
// form calls that show, maximise or destroy a window (and, on Windows, inside message boxes).
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  // `form` is 0 when the key went to no window of ours (no window has the keyboard focus).
  virtual void KeyDown(GlHandle form, int key_code) = 0;
  virtual void KeyUp(GlHandle form, int key_code) = 0;
  virtual void Resize(GlHandle form) = 0;
  virtual void CloseRequested(GlHandle form) = 0;  // the close box
  virtual void Timer(GlHandle form) = 0;           // Timer1 of that form
  // The mouse wheel, a press, move or release of the mouse or a finger (in pixels of the form's
  // client area), or a joystick's button or hat (form 0).
  virtual void Input(GlHandle form, const InputEvent& event) {
    (void)form;
    (void)event;
  }
  // The system asks the whole program to end (for instance on a terminate signal).
  virtual void QuitRequested() = 0;
  // What the window showed was lost (uncovered, restored, shown): it must be drawn again.
  virtual void Exposed(GlHandle /*form*/) {}
};

// Where a window is: its monitor (0 is the primary) and its client area from that monitor's
// top-left corner.
struct FormPlace {
  int monitor = 0, x = 0, y = 0, width = 0, height = 0;
};

// Where platforms differ in kind; the framework follows these, the backends only report them.
struct GlPlatformTraits {
  // A display mode belongs to a full-screen window (EnterFullScreen) rather than to the display
  // (ChangeDisplayMode).
  bool per_window_modes = false;
  // The OS keeps the cursor display counter (ShowCursor); otherwise the framework keeps it and
  // the OS only shows or hides the cursor (SetCursorShown).
  bool cursor_counter = true;
  // Message boxes break lines on a line feed rather than on a carriage return.
  bool boxes_break_on_line_feed = false;
};

class GlPlatform {
 public:
  virtual ~GlPlatform() = default;

  virtual GlPlatformTraits Traits() const = 0;
  virtual void SetEventSink(FormEvents* events) = 0;

  // Forms: a new instance of the panel form, loaded but not shown. Its Timer1 runs from here on
  // when the form's interval is non-zero. `picture_source` marks the instance that is never
  // shown (a backend may give it no real window).
  virtual GlHandle CreateForm(const Form1& form, bool picture_source) = 0;
  virtual void DestroyForm(GlHandle form) = 0;
  virtual bool FormShown(GlHandle form) = 0;
  virtual GlHandle DeviceContext(GlHandle form) = 0;
  virtual GlHandle WindowHandle(GlHandle form) = 0;
  virtual void ShowForm(GlHandle form) = 0;
  virtual void MaximiseForm(GlHandle form) = 0;
  virtual void FocusForm(GlHandle form) = 0;
  virtual double ClientWidth(GlHandle form) = 0;
  virtual double ClientHeight(GlHandle form) = 0;
  virtual void SetForegroundWindow(GlHandle window) = 0;
  // Handles every pending window event, then returns without waiting.
  virtual void PumpEvents() = 0;
  // The form's window is minimised or hidden: nothing drawn into it reaches the screen.
  virtual bool FormMinimised(GlHandle form) = 0;

  // The frame clock: microseconds that only move forward, and a pause of the thread.
  virtual std::int64_t NowUs() = 0;
  virtual void PauseUs(std::int64_t us) = 0;

  // Full-screen windows, on platforms with per-window modes: the form full screen in the
  // enumerated mode `mode_index`, back to a window, or borderless over the whole display in
  // its present mode.
  virtual void EnterFullScreen(GlHandle form, std::int32_t mode_index) = 0;
  virtual void LeaveFullScreen(GlHandle form) = 0;
  virtual void FillDisplay(GlHandle form) = 0;
  // The form as a borderless window over the whole of one monitor (0 is the primary; one that
  // is not there is the primary), at the monitor's own mode: no mode change.
  virtual void CoverMonitor(GlHandle form, int monitor) = 0;
  // How many monitors the system has now (1 when it cannot say).
  virtual int MonitorCount() = 0;
  // Where the form's window is; false when it has none or the system cannot say.
  virtual bool FormScreenPlace(GlHandle form, FormPlace& place) = 0;

  // Display information and modes.
  virtual GlHandle CreateDisplayInfo() = 0;  // CreateICA("DISPLAY", "", "", none)
  virtual std::int32_t GetDeviceCaps(GlHandle info, int index) = 0;
  virtual void DeleteDisplayInfo(GlHandle info) = 0;
  virtual bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) = 0;
  // Platforms with per-window modes leave this out.
  virtual std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) = 0;

  // Adds 1 (show) or subtracts 1 from the OS's cursor display counter; returns the new counter.
  virtual int ShowCursor(bool show) = 0;
  // Shows or hides the cursor, on platforms without a counter.
  virtual void SetCursorShown(bool shown) = 0;

  // A frame is on screen (its buffers were swapped); `with_data`: it shows the simulator's
  // values, not the no-data flags. For a platform's own test and benchmark hooks.
  virtual void FrameShown(GlHandle form, bool with_data) {
    (void)form;
    (void)with_data;
  }

  // Shows a box whose text breaks lines as Windows boxes do (a carriage return) on this
  // platform's boxes.
  MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                            MessageButtons buttons);
  // Ends the process at once with the code; no clean-up of the program's own runs.
  [[noreturn]] virtual void EndProgram(int exit_code) = 0;

 protected:
  virtual MessageAnswer ShowMessageBox(const std::string& text, const std::string& title,
                                       MessageIcon icon, MessageButtons buttons) = 0;
};

// A box text with the Windows line breaks (a lone carriage return) made line feeds.
std::string LineFeedBreaks(const std::string& text);

// The platform's backend (one per process).
GlPlatform& PlatformGlPlatform();

// The platform's path separator and the folder of the running program (no trailing separator).
char PlatformPathSeparator();
std::string PlatformProgramFolder();
