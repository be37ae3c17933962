// The GL framework's OS services over SDL2: one SDL window with a GL context per Form1 instance,
// display modes through SDL, a cursor counter kept here, and Timer1 ticks from the event pump.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "glpanel/form_timers.h"
#include "glpanel/gl_os.h"

namespace {

// Windows virtual-key codes for the keys the programs may see.
int VirtualKeyOf(SDL_Keycode key) {
  // SDL's letter codes are lower-case ASCII and the virtual-key codes upper-case, so SDLK_c gives
  // 'A' + 2 = 67. The ranges work because the codes run without gaps on both sides.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  // Keypad 0 has its own case below: SDL places it after keypad 9, while the virtual-key codes
  // have it (96) before keypad 1 (97).
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_ESCAPE:
      return 27;
    case SDLK_RETURN:
      return 13;
    case SDLK_SPACE:
      return 32;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_PAGEUP:
      return 33;
    case SDLK_PAGEDOWN:
      return 34;
    case SDLK_END:
      return 35;
    case SDLK_HOME:
      return 36;
    case SDLK_LEFT:
      return 37;
    case SDLK_UP:
      return 38;
    case SDLK_RIGHT:
      return 39;
    case SDLK_DOWN:
      return 40;
    case SDLK_INSERT:
      return 45;
    case SDLK_DELETE:
      return 46;
    case SDLK_KP_0:
      return 96;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 17;
    case SDLK_LALT:
    case SDLK_RALT:
      return 18;
  }
  // No virtual key is negative, so Dispatch can take -1 as a key to drop.
  return -1;
}

// The refresh rate counts only when the record's dmFields marks it as given; otherwise the first
// mode of the right size and depth matches. Depth comes from the same macro as in EnumDisplayMode,
// so a record filled there equals the mode it came from.
bool SameMode(const SDL_DisplayMode& m, const DisplayModeRecord& r) {
  if (static_cast<std::uint32_t>(m.w) != r.dmPelsWidth ||
      static_cast<std::uint32_t>(m.h) != r.dmPelsHeight ||
      SDL_BITSPERPIXEL(m.format) != r.dmBitsPerPel) {
    return false;
  }
  return !(r.dmFields & kDmDisplayFrequency) ||
         static_cast<std::uint32_t>(m.refresh_rate) == r.dmDisplayFrequency;
}

// Keeps one record per form under a handle that also serves as its window handle, device context
// and timer key. A GL context handle is different: it is SDL's context pointer cast to a number,
// and is not looked up in forms_.
class GlOsSdl2 final : public GlOsWithGl {
 public:
  void SetEventSink(FormEvents* events) override { sink_ = events; }

  GlHandle CreateForm(const Form1& form, bool picture_source) override {
    FormRecord record;
    record.form = form;
    // A picture source, or a form whose window could not be made, still gets a record, a handle
    // and its timer. Its DeviceContext and WindowHandle are then 0, and its client size comes from
    // the form's own fields.
    if (!picture_source && EnsureVideo()) {
      // SDL reads these attributes when it creates the window, so they must be set first. The
      // sizes are minimums; the driver may give more.
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
      record.window =
          SDL_CreateWindow(form.caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           form.client_width_px, form.client_height_px,
                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
      if (record.window == nullptr) std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    }
    const GlHandle handle = next_form_++;
    forms_[handle] = record;
    if (form.timer_interval_ms > 0) {
      timers_.Start(handle, static_cast<std::uint32_t>(form.timer_interval_ms), Now());
    }
    return handle;
  }

  void DestroyForm(GlHandle form) override {
    auto it = forms_.find(form);
    if (it == forms_.end()) return;
    timers_.Stop(form);
    if (it->second.window != nullptr) SDL_DestroyWindow(it->second.window);
    forms_.erase(it);
  }

  bool FormShown(GlHandle form) override {
    const FormRecord* r = Find(form);
    return r != nullptr && r->shown;
  }
  GlHandle DeviceContext(GlHandle form) override { return Window(form) ? form : 0; }
  GlHandle WindowHandle(GlHandle form) override { return Window(form) ? form : 0; }

  void ShowForm(GlHandle form) override {
    FormRecord* r = Find(form);
    if (r == nullptr || r->window == nullptr) return;
    SDL_ShowWindow(r->window);
    r->shown = true;
  }

  void MaximiseForm(GlHandle form) override {
    SDL_Window* w = Window(form);
    if (w == nullptr) return;
    // ChangeDisplayMode has only noted the mode; the switch happens here. The window must be given
    // the mode before it goes full screen, since SDL takes the window's own display mode at that
    // moment.
    if (mode_changed_) {
      SDL_SetWindowDisplayMode(w, &applied_mode_);
      SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
      return;
    }
    // The display is already in the mode: fill it (maximising needs a window manager).
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return;
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, bounds.x, bounds.y);
    SDL_SetWindowSize(w, bounds.w, bounds.h);
  }

  void FocusForm(GlHandle form) override {
    if (SDL_Window* w = Window(form)) SDL_SetWindowInputFocus(w);
  }
  double ClientWidth(GlHandle form) override { return ClientSize(form, true); }
  double ClientHeight(GlHandle form) override { return ClientSize(form, false); }
  void SetForegroundWindow(GlHandle window) override {
    if (SDL_Window* w = Window(window)) SDL_RaiseWindow(w);
  }

  void PumpEvents() override {
    // Timers below run even without video, so a program with picture sources alone still gets its
    // ticks.
    if (video_ready_) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) Dispatch(e);
    }
    for (GlHandle form : timers_.TakeDue(Now())) {
      // The due list is taken before the first handler runs, and a handler may destroy another
      // form in it; the lookup skips a form that has gone.
      if (sink_ != nullptr && Find(form) != nullptr) sink_->Timer(form);
    }
  }

  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override {
    // The window was made with the only format the framework asks for: RGBA, double-buffered,
    // 16-bit depth.
    const std::uint32_t needed = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
    if (Window(dc) == nullptr || (request.dwFlags & needed) != needed ||
        request.iPixelType != kPfdTypeRgba) {
      return 0;
    }
    // Index 1 is the one format on offer, and the only index SetPixelFormat accepts; 0 means
    // failure.
    return 1;
  }

  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest&) override {
    FormRecord* r = Find(dc);
    // A window's pixel format can be set once, as on Windows: a second call fails even with the
    // same index.
    if (r == nullptr || r->window == nullptr || index != 1 || r->pixel_format_set) return false;
    r->pixel_format_set = true;
    return true;
  }

  GlHandle CreateContext(GlHandle dc) override {
    SDL_Window* w = Window(dc);
    if (w == nullptr) return 0;
    // SDL also makes the new context current, which the swap interval below needs, as it applies
    // to the current context.
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (context == nullptr) {
      std::fprintf(stderr, "SDL_GL_CreateContext: %s\n", SDL_GetError());
      return 0;
    }
    // Vsync where the driver offers it, so a panel does not burn a core; off for benchmarks.
    SDL_GL_SetSwapInterval(std::getenv("ZERAFIN_NO_VSYNC") != nullptr ? 0 : 1);
    return reinterpret_cast<GlHandle>(context);
  }

  bool MakeCurrent(GlHandle dc, GlHandle context) override {
    // Context 0 releases the current context; dc is not looked at in that case.
    if (context == 0) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    SDL_Window* w = Window(dc);
    if (w == nullptr) return false;
    return SDL_GL_MakeCurrent(w, reinterpret_cast<SDL_GLContext>(context)) == 0;
  }

  bool DeleteContext(GlHandle context) override {
    if (context == 0) return false;
    SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
    return true;
  }

  bool SwapBuffers(GlHandle dc) override {
    SDL_Window* w = Window(dc);
    if (w == nullptr) return false;
    SDL_GL_SwapWindow(w);
    return true;
  }

  // The handle only says whether video came up. Nothing is allocated for it, so DeleteDisplayInfo
  // has nothing to free.
  GlHandle CreateDisplayInfo() override { return EnsureVideo() ? 1 : 0; }

  std::int32_t GetDeviceCaps(GlHandle info, int index) override {
    SDL_DisplayMode m;
    // SDL keeps the desktop mode apart from a full-screen mode, so these values stay those of the
    // desktop while a form runs in another mode.
    if (info == 0 || SDL_GetDesktopDisplayMode(0, &m) != 0) return 0;
    switch (index) {
      case kHorzRes:
        return m.w;
      case kVertRes:
        return m.h;
      case kBitsPixel:
        return static_cast<std::int32_t>(SDL_BITSPERPIXEL(m.format));
      case kVRefresh:
        return m.refresh_rate;
    }
    return 0;
  }

  void DeleteDisplayInfo(GlHandle) override {}

  bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) override {
    // Indexes start at 0, and the first one past the end gives false, so a caller can count up
    // until then.
    if (!EnsureVideo() || index < 0 || index >= SDL_GetNumDisplayModes(0)) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
    record.dmPelsWidth = static_cast<std::uint32_t>(m.w);
    record.dmPelsHeight = static_cast<std::uint32_t>(m.h);
    record.dmBitsPerPel = SDL_BITSPERPIXEL(m.format);
    record.dmDisplayFrequency = static_cast<std::uint32_t>(m.refresh_rate);
    record.dmFields = kModeFieldsWithRefresh;
    return true;
  }

  // SDL reports success for a full-screen mode it cannot set, so only an enumerated mode is
  // accepted; the change itself happens when the window is maximised into it.
  std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t) override {
    if (!EnsureVideo()) return kDispChangeBadMode;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0 || !SameMode(m, record)) continue;
      SDL_DisplayMode desktop;
      // The refresh rate is left out of this test: desktop size and depth at another rate still
      // count as going back to the desktop.
      const bool is_desktop = SDL_GetDesktopDisplayMode(0, &desktop) == 0 && m.w == desktop.w &&
                              m.h == desktop.h &&
                              SDL_BITSPERPIXEL(m.format) == SDL_BITSPERPIXEL(desktop.format);
      if (is_desktop) {
        // From here MaximiseForm fills the display with a borderless window again. Windows still
        // in full screen are taken out of it, which lets SDL restore the desktop mode.
        mode_changed_ = false;
        for (auto& [handle, form] : forms_) {
          if (form.window != nullptr &&
              (SDL_GetWindowFlags(form.window) & SDL_WINDOW_FULLSCREEN) != 0) {
            SDL_SetWindowFullscreen(form.window, 0);
          }
        }
      } else {
        mode_changed_ = true;
        // The mode as SDL listed it is kept, not the caller's record, because MaximiseForm hands
        // it back to SDL. No window changes yet.
        applied_mode_ = m;
      }
      return kDispChangeSuccessful;
    }
    return kDispChangeBadMode;
  }

  int ShowCursor(bool show) override {
    // The cursor shows while the count is 0 or more, so calls must balance: two hides from 0 give
    // -2, one show gives -1 and it stays hidden, and the next show gives 0 and brings it back.
    cursor_counter_ += show ? 1 : -1;
    if (video_ready_) SDL_ShowCursor(cursor_counter_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursor_counter_;
  }

  MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                            MessageButtons buttons) override {
    // A carriage return breaks the line in the Windows box; SDL's boxes break on a line feed.
    std::string shown = text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Only a lone carriage return is replaced: "a\rb" becomes "a\nb", while "a\r\nb" stays as it
      // is and does not gain a second break.
      if (shown[i] == '\r' && (i + 1 == shown.size() || shown[i + 1] != '\n')) shown[i] = '\n';
    }
    return ShowMessageBox(shown, title, icon, buttons);
  }

  [[noreturn]] void EndProgram(int exit_code) override {
    // _Exit does not flush the C streams, so buffered output would be lost without these two
    // calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // SDL_Quit gives the display back its desktop mode; the program's own clean-up is skipped.
    SDL_Quit();
    std::_Exit(exit_code);
  }

 private:
  struct FormRecord {
    Form1 form;
    // Null for a picture source or after a failed creation; calls that need a window check for it.
    SDL_Window* window = nullptr;
    // Set by ShowForm and not cleared while the record lives. Key routing and the quit request go
    // by it.
    bool shown = false;
    bool pixel_format_set = false;
  };

  // Video starts at the first call that needs a display, so picture sources alone run without one.
  // After a failure the flag stays false and the next call tries again.
  bool EnsureVideo() {
    if (video_ready_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
      return false;
    }
    video_ready_ = true;
    return true;
  }

  static std::uint64_t Now() { return SDL_GetTicks64(); }

  // The pointer leads into the map. It survives adding or removing other forms, but not
  // DestroyForm on this one, so do not hold it across a call to the sink.
  FormRecord* Find(GlHandle form) {
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
  }
  SDL_Window* Window(GlHandle form) {
    FormRecord* r = Find(form);
    return r == nullptr ? nullptr : r->window;
  }
  GlHandle FormOf(Uint32 window_id) {
    for (auto& [handle, form] : forms_) {
      if (form.window != nullptr && SDL_GetWindowID(form.window) == window_id) return handle;
    }
    return 0;
  }
  // Keys go to the window with SDL's keyboard focus; without a window manager no window may
  // have it, and then they belong to the one shown form.
  GlHandle KeyFormOf(Uint32 window_id) {
    if (const GlHandle form = FormOf(window_id)) return form;
    GlHandle shown = 0;
    for (auto& [handle, form] : forms_) {
      if (!form.shown) continue;
      // With two shown forms there is no telling which one the key is meant for, so it is dropped.
      if (shown != 0) return 0;
      shown = handle;
    }
    return shown;
  }

  double ClientSize(GlHandle form, bool width) {
    FormRecord* r = Find(form);
    if (r == nullptr) return 0;
    if (r->window == nullptr) return width ? r->form.client_width_px : r->form.client_height_px;
    int w = 0, h = 0;
    // The live size follows later resizes, which the form's own fields do not. It is in pixels,
    // the unit a GL viewport takes.
    SDL_GL_GetDrawableSize(r->window, &w, &h);
    return width ? w : h;
  }

  void Dispatch(const SDL_Event& e) {
    // Without a sink, events are still taken off SDL's queue by PumpEvents, and are lost.
    if (sink_ == nullptr) return;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const GlHandle form = KeyFormOf(e.key.windowID);
        const int vk = VirtualKeyOf(e.key.keysym.sym);
        if (form == 0 || vk < 0) return;
        if (e.type == SDL_KEYDOWN) {
          sink_->KeyDown(form, vk);
        } else {
          sink_->KeyUp(form, vk);
        }
        return;
      }
      case SDL_WINDOWEVENT: {
        const GlHandle form = FormOf(e.window.windowID);
        if (form == 0) return;
        // SDL sends this event for size changes made by the program as well as by the user, so the
        // resize in MaximiseForm is reported too.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) sink_->Resize(form);
        // This only passes the request on; the window stays until DestroyForm is called.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) sink_->CloseRequested(form);
        return;
      }
      case SDL_QUIT: {
        // A request to end the process (for instance a terminate signal) closes every window.
        std::vector<GlHandle> shown;
        // The handles are copied first because a close handler may destroy forms, and erasing from
        // the map would break a loop over it. The lookup below skips forms that an earlier handler
        // destroyed.
        for (auto& [handle, form] : forms_) {
          if (form.shown) shown.push_back(handle);
        }
        for (GlHandle form : shown) {
          if (Find(form) != nullptr) sink_->CloseRequested(form);
        }
        return;
      }
    }
  }

  FormEvents* sink_ = nullptr;
  std::map<GlHandle, FormRecord> forms_;
  // Starts at 1 because 0 means no form. Numbers are not reused, so the handle of a destroyed form
  // finds nothing rather than a newer form.
  GlHandle next_form_ = 1;
  FormTimers timers_;
  int cursor_counter_ = 0;
  bool video_ready_ = false;
  bool mode_changed_ = false;
  // Holds a mode only while mode_changed_ is true.
  SDL_DisplayMode applied_mode_{};
};

}  // namespace

GlOs& PlatformGlOs() {
  // Built on the first call, so it does not depend on the order in which static objects are set
  // up.
  static GlOsSdl2 os;
  return os;
}

char PlatformPathSeparator() { return '/'; }

std::string PlatformProgramFolder() {
  // SDL hands over a string that the caller must free, so it is copied first. It ends in a slash,
  // which is cut below except for the root: "/opt/app/" gives "/opt/app", while "/" stays.
  char* base = SDL_GetBasePath();
  if (base == nullptr) return ".";
  std::string folder = base;
  SDL_free(base);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
