// Form toolkit backend for Windows: a Win32 window over a GDI back buffer (a DIB section), so
// the window keeps its drawing between repaints.
//
// Implements: one window per form (hidden at creation; border, minimise and maximise boxes by
//   the form; centred when it asks), caption, a 32-bit top-down DIB section as back buffer,
//   filled rectangles, pictures copied straight into the DIB's pixels, GDI text, waiting for
//   window messages (close box and WM_QUIT as Close, paint, size), a monotonic clock
//   (GetTickCount64), off-screen canvases that draw as the window does; input: keys (their
//   virtual-key codes, with the Shift state), the mouse wheel and the left button (a finger on
//   a touch screen comes as the mouse Windows makes of it) through platform/win32/input_win32.h,
//   joysticks through platform/win32/joysticks_win32.h.
// Emulates: nothing.
// Leaves out: more than one form at a time.
#include <windows.h>

#include <cmath>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

#include "forms/forms_os.h"
#include "forms/offscreen.h"
#include "platform/win32/input_win32.h"
#include "platform/win32/joysticks_win32.h"
#include "platform/win32/monitors_win32.h"

namespace {

// Draws a form into an in-memory bitmap and copies it to a Win32 window whenever Windows asks for
// a repaint. A caller creates the window, paints through the back buffer, then calls Present,
// which invalidates areas so that WindowProc copies them across. WindowProc also queues close and
// size events, which WaitEvent hands out one at a time after running the message loop. Off-screen
// canvases use the same painter class and the same font cache, so both kinds of target draw alike.
COLORREF ToColorRef(Colour c) { return RGB(RedOf(c), GreenOf(c), BlueOf(c)); }

// Owns each HFONT it hands out until the cache itself is destroyed. Callers borrow the handle and
// must not delete it.
class FontCacheWin32 {
 public:
  ~FontCacheWin32() {
    for (auto& [key, font] : fonts_) DeleteObject(font);
  }
  HFONT Get(const FontDesc& face) {
    const auto key = std::make_tuple(face.name, face.size_pt, face.bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // The em height in pixels at 96 dpi: 8.25 pt is 11 pixels. GDI's font mapper picks the
    // nearest face when the machine lacks the one asked for.
    const int em_px = static_cast<int>(std::lround(face.size_pt * 96.0 / 72.0));
    // A negative height asks GDI for that em height; a positive one would be taken as the cell
    // height, internal leading included, and give smaller letters.
    HFONT font = CreateFontA(-em_px, 0, 0, 0, face.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, face.name.c_str());
    fonts_[key] = font;
    return font;
  }

 private:
  std::map<std::tuple<std::string, double, bool>, HFONT> fonts_;
};

FontCacheWin32& Fonts() {
  static FontCacheWin32 cache;
  return cache;
}

// A 32-bit top-down DIB section selected into a memory DC, and a painter over it.
class PainterWin32 : public Painter {
 public:
  ~PainterWin32() override { Release(); }

  // Replaces any earlier bitmap, so its drawing is lost and pointers from Bits() or handles from
  // Dc() go stale. On failure the painter holds no DC, and its drawing methods then do nothing.
  bool Make(int w, int h) {
    Release();
    // A DIB section cannot have a zero side, so Make(0, 20) gives a 1 by 20 bitmap.
    width_ = w > 0 ? w : 1;
    height_ = h > 0 ? h : 1;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width_;
    // The minus sign makes the rows run top-down, so row 0 comes first in memory. DrawPicture and
    // Pixels index the bits on that basis.
    bi.bmiHeader.biHeight = -height_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    // Either call may have succeeded alone; Release frees whichever exists.
    if (dc_ == nullptr || bitmap_ == nullptr) {
      Release();
      return false;
    }
    old_bitmap_ = SelectObject(dc_, bitmap_);
    return true;
  }

  void Release() {
    if (dc_ != nullptr) {
      // GDI will not delete a bitmap that is still selected into a DC, so the original one goes
      // back in first.
      if (old_bitmap_ != nullptr) SelectObject(dc_, old_bitmap_);
      DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_bitmap_ = nullptr;
    bits_ = nullptr;
  }

  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::uint32_t* Bits() const { return static_cast<const std::uint32_t*>(bits_); }

  void FillRect(const PixelRect& rect, Colour colour) override {
    if (dc_ == nullptr) return;
    // RECT excludes its right and bottom edges: x = 2 with w = 3 fills columns 2, 3 and 4.
    RECT r{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
    HBRUSH brush = CreateSolidBrush(ToColorRef(colour));
    ::FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }

  void DrawPicture(const Picture& picture, int x, int y, const PixelRect& clip) override {
    if (dc_ == nullptr || picture.width <= 0) return;
    // Straight into the DIB's pixels: no GDI conversion, the same bytes on every machine.
    const PixelRect area =
        Intersect(Intersect(clip, {x, y, picture.width, picture.height}), {0, 0, width_, height_});
    if (area.Empty()) return;
    // GDI may batch its calls. Earlier fills and text must reach the bitmap before the pixels are
    // written directly, or they could land on top of the picture.
    GdiFlush();
    auto* bits = static_cast<std::uint32_t*>(bits_);
    // Source offsets are measured from the picture's own corner, so clipped parts are skipped. For
    // a picture 4 wide at x = -1, y = 0, area.x is 0; row 2 then starts at pixel 2 * 4 + 1 = 9,
    // byte 27.
    for (int row = area.y; row < area.y + area.h; ++row) {
      const std::uint8_t* src =
          &picture.rgb[(static_cast<std::size_t>(row - y) * picture.width + (area.x - x)) * 3];
      std::uint32_t* dst = bits + static_cast<std::size_t>(row) * width_ + area.x;
      for (int i = 0; i < area.w; ++i, src += 3) {
        // A DIB pixel is 0x00RRGGBB, so bytes 12, 34, 56 (hex) become 0x00123456. This is the
        // reverse of COLORREF's order, so ToColorRef cannot be used here. At 32 bits a row needs
        // no padding, which is why width_ serves as the stride.
        dst[i] = (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
      }
    }
  }

  void DrawText(const std::string& text, const FontDesc& font, Colour colour, Alignment alignment,
                const PixelRect& box, const PixelRect& clip) override {
    if (dc_ == nullptr || text.empty()) return;
    // The saved state is restored at the end. Without that, each call's clip would narrow the next
    // one's, and a cached font would stay selected in the DC.
    const int saved = SaveDC(dc_);
    IntersectClipRect(dc_, clip.x, clip.y, clip.x + clip.w, clip.y + clip.h);
    SelectObject(dc_, Fonts().Get(font));
    SetTextColor(dc_, ToColorRef(colour));
    SetBkMode(dc_, TRANSPARENT);
    SIZE size{};
    GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
    // The measured width decides the left edge within the box. The box only positions the text;
    // clip is what cuts it off.
    TextOutA(dc_, box.x + AlignedTextLeft(alignment, box.w, size.cx), box.y, text.c_str(),
             static_cast<int>(text.size()));
    RestoreDC(dc_, saved);
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  void* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

constexpr const char* kWindowClass = "ZerafinForm";

class FormsOsWin32 : public FormsOs {
 public:
  bool CreateFormWindow(const Form& form) override {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &FormsOsWin32::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kWindowClass;
    RegisterClassExA(&wc);  // fails harmlessly when already registered

    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (form.MinButton) style |= WS_MINIMIZEBOX;
    if (form.MaxButton) style |= WS_MAXIMIZEBOX;
    if (form.Border == BorderStyle::Sizable) style |= WS_THICKFRAME;
    if (form.Border == BorderStyle::None) style = WS_POPUP;
    width_ = form.DevicePixelWidth();
    height_ = form.DevicePixelHeight();
    RECT r{0, 0, width_, height_};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    const int ww = r.right - r.left, wh = r.bottom - r.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (form.Placement) {
      // The client area's corner where the settings put it; centred where they do not say.
      const RECT m = MonitorBoundsWin32(form.Placement->monitor);
      x = form.Placement->x ? m.left + *form.Placement->x + r.left
                            : m.left + (m.right - m.left - ww) / 2;
      y = form.Placement->y ? m.top + *form.Placement->y + r.top
                            : m.top + (m.bottom - m.top - wh) / 2;
    } else if (form.CentreOnFirstShow) {
      x = (GetSystemMetrics(SM_CXSCREEN) - ww) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - wh) / 2;
    }
    window_ = CreateWindowExA(0, kWindowClass, form.Caption().c_str(), style, x, y, ww, wh, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr) return false;
    StartJoysticksWin32(window_);
    return back_.Make(width_, height_);
  }

  void ShowFormWindow() override {
    if (window_ == nullptr) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }

  void DestroyFormWindow() override {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
    back_.Release();
  }

  void SetWindowCaption(const std::string& caption) override {
    if (window_ != nullptr) SetWindowTextA(window_, caption.c_str());
  }

  Painter& BackBuffer() override { return back_; }

  int MonitorCount() override { return static_cast<int>(MonitorsWin32().size()); }

  // Gives the client area relative to its monitor's corner. It returns false for a minimised
  // window, which has no useful position, and leaves rect untouched.
  bool WindowScreenRect(ScreenRect& rect) override {
    if (window_ == nullptr || IsIconic(window_)) return false;
    RECT client{};
    POINT corner{0, 0};
    if (!GetClientRect(window_, &client) || !ClientToScreen(window_, &corner)) return false;
    rect.monitor = MonitorOfWindowWin32(window_);
    const RECT m = MonitorBoundsWin32(rect.monitor);
    rect.x = corner.x - m.left;
    rect.y = corner.y - m.top;
    rect.width = client.right - client.left;
    rect.height = client.bottom - client.top;
    return true;
  }

  // The back buffer must already hold the new drawing: UpdateWindow runs WM_PAINT before it
  // returns, without going through the message queue.
  void Present(const std::vector<PixelRect>& rects) override {
    if (window_ == nullptr) return;
    for (const PixelRect& rect : rects) {
      RECT r{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h};
      InvalidateRect(window_, &r, FALSE);
    }
    // One WM_PAINT for all of them.
    UpdateWindow(window_);
  }

  WindowEventInfo WaitEvent(int timeout_ms) override {
    if (pending_.empty()) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms),
                                QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          pending_.push_back({WindowEvent::Close});
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      for (const InputEvent& in : TakeJoystickInputsWin32()) Queue(in);
    }
    if (pending_.empty()) return {};
    const WindowEventInfo e = pending_.front();
    pending_.pop_front();
    return e;
  }

  std::int64_t NowMs() override { return static_cast<std::int64_t>(GetTickCount64()); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<FormsOsWin32*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_CLOSE:
        // The form decides: its unload runs in the message loop, which then destroys us.
        self->pending_.push_back({WindowEvent::Close});
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the back buffer covers everything
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (self->back_.Dc() != nullptr) {
          const RECT& r = ps.rcPaint;
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, self->back_.Dc(), r.left,
                 r.top, SRCCOPY);
        }
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_KEYDOWN: {
        InputEvent in;
        in.kind = InputKind::KeyDown;
        in.code = static_cast<int>(wp & 0xFF);
        in.shift = GetKeyState(VK_SHIFT) < 0;
        self->Queue(in);
        return 0;
      }
      case WM_MOUSEWHEEL:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_MOUSEMOVE: {
        InputEvent in;
        if (PointerInputWin32(hwnd, msg, wp, lp, self->wheel_, in)) self->Queue(in);
        return 0;
      }
      case WM_SIZE: {
        const int w = LOWORD(lp), h = HIWORD(lp);
        if (wp == SIZE_MINIMIZED || w <= 0 || h <= 0) return 0;
        if (w == self->width_ && h == self->height_) return 0;
        self->width_ = w;
        self->height_ = h;
        self->back_.Make(w, h);
        self->pending_.push_back({WindowEvent::Resized, w, h});
        return 0;
      }
      default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
  }

  void Queue(const InputEvent& in) {
    WindowEventInfo e{WindowEvent::Input};
    e.input = in;
    pending_.push_back(e);
  }

  HWND window_ = nullptr;
  int wheel_ = 0;
  PainterWin32 back_;
  std::deque<WindowEventInfo> pending_;
  int width_ = 0, height_ = 0;
};

class OffscreenCanvasWin32 : public OffscreenCanvas {
 public:
  bool Make(int w, int h) { return painter_.Make(w, h); }
  Painter& Paint() override { return painter_; }
  // Reverses DrawPicture's packing: each cast keeps the low byte, so 0x00123456 gives 12, 34, 56
  // (hex). It needs a successful Make first, which MakeOffscreenCanvas ensures.
  Picture Pixels() const override {
    GdiFlush();
    Picture p;
    p.width = painter_.Width();
    p.height = painter_.Height();
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    const std::uint32_t* bits = painter_.Bits();
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.width) * p.height; ++i) {
      p.rgb[i * 3] = static_cast<std::uint8_t>(bits[i] >> 16);
      p.rgb[i * 3 + 1] = static_cast<std::uint8_t>(bits[i] >> 8);
      p.rgb[i * 3 + 2] = static_cast<std::uint8_t>(bits[i]);
    }
    return p;
  }

 private:
  PainterWin32 painter_;
};

}  // namespace

FormsOs& PlatformFormsOs() {
  static FormsOsWin32 os;
  return os;
}

std::unique_ptr<OffscreenCanvas> MakeOffscreenCanvas(int width_px, int height_px) {
  auto canvas = std::make_unique<OffscreenCanvasWin32>();
  if (!canvas->Make(width_px, height_px)) return nullptr;
  return canvas;
}
