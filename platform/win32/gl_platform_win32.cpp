// The GL framework's platform services on Windows: one window of a window class of its own per
// Form1 instance.
//
// Implements: forms (CS_OWNDC, so each keeps one device context), show, maximise, focus,
//   foreground, client size, minimised or hidden state, a microsecond frame clock
//   (QueryPerformanceCounter) and pause (Sleep at a 1 ms tick), Timer1 as a native window
//   timer, the message loop (key, size, close and timer messages to the framework; the mouse
//   wheel, the left button and a finger as the mouse Windows makes of it through
//   platform/win32/input_win32.h, and joysticks through platform/win32/joysticks_win32.h, as
//   inputs), GDI
//   display information, display-mode enumeration and change (ChangeDisplaySettings), the
//   system's cursor display counter, message boxes (forms/message_box.h), ending the process,
//   placing a form on a monitor, a borderless window over one monitor (no mode change), where
//   a form is.
// Emulates: nothing.
// Leaves out: per-window display modes (EnterFullScreen, LeaveFullScreen, FillDisplay: the
//   display's mode changes instead), SetCursorShown (the system keeps the counter), a quit
//   request and keys for no window (Windows sends neither).
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <map>
#include <string>

#include "glpanel/gl_platform.h"
#include "platform/win32/input_win32.h"
#include "platform/win32/joysticks_win32.h"
#include "platform/win32/monitors_win32.h"

namespace {

constexpr const char* kFormClass = "ZerafinForm1";
constexpr UINT_PTR kTimer1Id = 1;

class GlPlatformWin32 final : public GlPlatform {
 public:
  GlPlatformTraits Traits() const override {
    return {.per_window_modes = false, .cursor_counter = true, .boxes_break_on_line_feed = false};
  }
  void SetEventSink(FormEvents* events) override { sink_ = events; }

  GlHandle CreateForm(const Form1& form, bool picture_source) override {
    if (!RegisterFormClass()) return 0;
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    RECT rect{0, 0, form.client_width_px, form.client_height_px};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    const int ww = rect.right - rect.left, wh = rect.bottom - rect.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (!picture_source) {
      // The client area's corner where the form asks; centred on its monitor (the primary
      // unless the settings name another) where it does not, never where the system would
      // stack one window on another.
      const RECT m = MonitorBoundsWin32(form.monitor);
      x = form.x ? m.left + *form.x + rect.left : m.left + (m.right - m.left - ww) / 2;
      y = form.y ? m.top + *form.y + rect.top : m.top + (m.bottom - m.top - wh) / 2;
    }
    HWND hwnd = CreateWindowExA(0, kFormClass, form.caption.c_str(), style, x, y, ww, wh, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr) return 0;
    const GlHandle handle = reinterpret_cast<GlHandle>(hwnd);
    forms_[handle] = FormRecord{GetDC(hwnd), picture_source};
    if (!picture_source) StartJoysticksWin32(nullptr);
    // Windows raises intervals below its minimum and keeps one pending WM_TIMER per timer.
    if (form.timer_interval_ms > 0) {
      SetTimer(hwnd, kTimer1Id, static_cast<UINT>(form.timer_interval_ms), nullptr);
    }
    return handle;
  }

  void DestroyForm(GlHandle form) override {
    auto it = forms_.find(form);
    if (it == forms_.end()) return;
    HWND hwnd = reinterpret_cast<HWND>(form);
    KillTimer(hwnd, kTimer1Id);
    ReleaseDC(hwnd, it->second.dc);
    forms_.erase(it);
    DestroyWindow(hwnd);
  }

  bool FormShown(GlHandle form) override {
    HWND hwnd = reinterpret_cast<HWND>(form);
    return forms_.count(form) != 0 && IsWindow(hwnd) && IsWindowVisible(hwnd);
  }

  GlHandle DeviceContext(GlHandle form) override {
    auto it = forms_.find(form);
    return it == forms_.end() ? 0 : reinterpret_cast<GlHandle>(it->second.dc);
  }
  GlHandle WindowHandle(GlHandle form) override { return forms_.count(form) ? form : 0; }

  void ShowForm(GlHandle form) override {
    if (!forms_.count(form)) return;
    HWND hwnd = reinterpret_cast<HWND>(form);
    ShowWindow(hwnd, IsZoomed(hwnd) ? SW_SHOWMAXIMIZED : SW_SHOW);
    UpdateWindow(hwnd);
  }
  void MaximiseForm(GlHandle form) override {
    if (forms_.count(form)) ShowWindow(reinterpret_cast<HWND>(form), SW_MAXIMIZE);
  }
  void FocusForm(GlHandle form) override {
    if (forms_.count(form)) SetFocus(reinterpret_cast<HWND>(form));
  }
  double ClientWidth(GlHandle form) override { return ClientSize(form).right; }
  double ClientHeight(GlHandle form) override { return ClientSize(form).bottom; }
  void SetForegroundWindow(GlHandle window) override {
    if (window != 0) ::SetForegroundWindow(reinterpret_cast<HWND>(window));
  }

  bool FormMinimised(GlHandle form) override {
    HWND hwnd = reinterpret_cast<HWND>(form);
    return forms_.count(form) != 0 && (IsIconic(hwnd) || !IsWindowVisible(hwnd));
  }

  std::int64_t NowUs() override {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::int64_t>(static_cast<double>(count.QuadPart) * 1e6 /
                                     static_cast<double>(frequency.QuadPart));
  }

  void PauseUs(std::int64_t us) override {
    if (us <= 0) return;
    // Sleep's default tick is 15.6 ms, too coarse for a 60 Hz frame: ask for 1 ms while asleep.
    timeBeginPeriod(1);
    Sleep(static_cast<DWORD>((us + 500) / 1000));
    timeEndPeriod(1);
  }

  void PumpEvents() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    for (const InputEvent& in : TakeJoystickInputsWin32()) {
      if (sink_ != nullptr) sink_->Input(0, in);
    }
  }

  void EnterFullScreen(GlHandle, std::int32_t) override {}
  void LeaveFullScreen(GlHandle) override {}
  void FillDisplay(GlHandle) override {}

  void CoverMonitor(GlHandle form, int monitor) override {
    if (!forms_.count(form)) return;
    HWND hwnd = reinterpret_cast<HWND>(form);
    const RECT m = MonitorBoundsWin32(monitor);
    SetWindowLongPtrA(hwnd, GWL_STYLE, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    SetWindowPos(hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }

  int MonitorCount() override { return static_cast<int>(MonitorsWin32().size()); }

  bool FormScreenPlace(GlHandle form, FormPlace& place) override {
    if (!forms_.count(form)) return false;
    HWND hwnd = reinterpret_cast<HWND>(form);
    if (IsIconic(hwnd)) return false;
    RECT client{};
    POINT corner{0, 0};
    if (!GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &corner)) return false;
    place.monitor = MonitorOfWindowWin32(hwnd);
    const RECT m = MonitorBoundsWin32(place.monitor);
    place.x = corner.x - m.left;
    place.y = corner.y - m.top;
    place.width = client.right - client.left;
    place.height = client.bottom - client.top;
    return true;
  }

  GlHandle CreateDisplayInfo() override {
    HDC info = CreateICA("DISPLAY", "", "", nullptr);
    if (info == nullptr) info = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    return reinterpret_cast<GlHandle>(info);
  }
  std::int32_t GetDeviceCaps(GlHandle info, int index) override {
    return info == 0 ? 0 : ::GetDeviceCaps(reinterpret_cast<HDC>(info), index);
  }
  void DeleteDisplayInfo(GlHandle info) override {
    if (info != 0) DeleteDC(reinterpret_cast<HDC>(info));
  }

  bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) override {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(nullptr, static_cast<DWORD>(index), &mode) == FALSE) return false;
    record.dmPelsWidth = mode.dmPelsWidth;
    record.dmPelsHeight = mode.dmPelsHeight;
    record.dmBitsPerPel = mode.dmBitsPerPel;
    record.dmDisplayFrequency = mode.dmDisplayFrequency;
    record.dmFields = mode.dmFields;
    return true;
  }
  std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) override {
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = record.dmPelsWidth;
    mode.dmPelsHeight = record.dmPelsHeight;
    mode.dmBitsPerPel = record.dmBitsPerPel;
    mode.dmDisplayFrequency = record.dmDisplayFrequency;
    mode.dmFields = record.dmFields;
    return ChangeDisplaySettingsA(&mode, flags);
  }

  int ShowCursor(bool show) override { return ::ShowCursor(show ? TRUE : FALSE); }
  void SetCursorShown(bool) override {}

  [[noreturn]] void EndProgram(int exit_code) override {
    ExitProcess(static_cast<UINT>(exit_code));
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                               MessageButtons buttons) override {
    return ::ShowMessageBox(text, title, icon, buttons);
  }

 private:
  struct FormRecord {
    HDC dc;
    bool picture_source;
  };

  bool RegisterFormClass() {
    if (class_registered_) return true;
    WNDCLASSA wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &GlPlatformWin32::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.lpszClassName = kFormClass;
    class_registered_ = RegisterClassA(&wc) != 0;
    return class_registered_;
  }

  RECT ClientSize(GlHandle form) {
    RECT rect{0, 0, 0, 0};
    if (forms_.count(form)) GetClientRect(reinterpret_cast<HWND>(form), &rect);
    return rect;
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const GlHandle form = reinterpret_cast<GlHandle>(hwnd);
    const bool known = forms_.count(form) != 0 && sink_ != nullptr;
    switch (message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (known) sink_->KeyDown(form, static_cast<int>(wparam & 0xFFFF));
        if (message == WM_KEYDOWN) return 0;
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (known) sink_->KeyUp(form, static_cast<int>(wparam & 0xFFFF));
        if (message == WM_KEYUP) return 0;
        break;
      case WM_MOUSEWHEEL:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_MOUSEMOVE: {
        if (!known) break;
        InputEvent in;
        if (PointerInputWin32(hwnd, message, wparam, lparam, wheel_, in)) sink_->Input(form, in);
        return 0;
      }
      case WM_SIZE:
        if (known) sink_->Resize(form);
        return 0;
      case WM_CLOSE:
        // The framework unloads the form; DefWindowProc would destroy it behind its back.
        if (known) sink_->CloseRequested(form);
        return 0;
      case WM_TIMER:
        if (known && wparam == kTimer1Id) sink_->Timer(form);
        return 0;
      case WM_ERASEBKGND:
        return 1;  // GL paints the whole client area
      case WM_PAINT:
        // DefWindowProc validates the area; the next pass draws it.
        if (known) sink_->Exposed(form);
        break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }

  FormEvents* sink_ = nullptr;
  int wheel_ = 0;
  std::map<GlHandle, FormRecord> forms_;
  bool class_registered_ = false;
};

GlPlatformWin32& Backend() {
  static GlPlatformWin32 os;
  return os;
}

LRESULT CALLBACK GlPlatformWin32::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  return Backend().Handle(hwnd, message, wparam, lparam);
}

}  // namespace

GlPlatform& PlatformGlPlatform() { return Backend(); }

char PlatformPathSeparator() { return '\\'; }

std::string PlatformProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  const std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}
