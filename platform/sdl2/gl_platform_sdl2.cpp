// The GL framework's platform services over SDL2: one SDL window per Form1 instance.
//
// Implements: forms (hidden at creation, resizable, made for a 16-bit RGB, double-buffered GL
//   pixel format with a 16-bit depth buffer), show, maximise, focus, raise, drawable size,
//   minimised or hidden state, a microsecond frame clock and pause, the event pump
//   (keys as Windows virtual-key codes, size changes, the close box, SDL_QUIT as the quit
//   request; the mouse wheel where the pointer is, the left button's press, moves and release,
//   fingers on a touch screen and joysticks' buttons and hats, platform/sdl2/input_sdl2.h), display information and mode enumeration of display 0, full-screen windows in an
//   enumerated mode, filling the display or one monitor borderless, placing a form on a
//   monitor and telling where it is, showing and hiding the cursor, message
//   boxes (forms/message_box.h), ending the process (SDL_Quit gives the display its mode back).
// Emulates: Timer1 (glpanel/form_timers.h, ticked from the event pump, and while a message box
//   is up, as Windows boxes dispatch timer messages: the box runs on a thread of its own and
//   this one ticks the timers until it is answered); a terminate or interrupt signal while a
//   box is up ends the box (its process) and comes as the quit request; the picture source as
//   a form with no window; the device context and window handle as the form's own handle.
// Leaves out: changing the display's mode (SDL sets a mode only for a full-screen window:
//   traits.per_window_modes), the cursor display counter (traits.cursor_counter), carriage-return
//   line breaks in boxes (traits.boxes_break_on_line_feed), keys for the one shown form when no
//   window has the keyboard focus (they come with form 0). OGLUtils and the panel program make
//   up for each; a full-screen build fills the display rather than maximising, which needs a
//   window manager.
#include "common/program_name.h"
#include "platform/sdl2/gl_platform_sdl2.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "glpanel/form_timers.h"
#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "platform/sdl2/message_box_sdl2.h"
#include "platform/sdl2/input_sdl2.h"
#include "platform/sdl2/monitors_sdl2.h"

namespace {

// A terminate or interrupt signal that came while a box was up.
volatile sig_atomic_t box_signal = 0;
struct sigaction box_previous[2];
int SignalSlot(int sig) { return sig == SIGINT ? 0 : 1; }

// Notes the signal and passes it on to the handler it replaced (SDL's, which makes it the quit
// event of the next pump); the default action is left to the end of the box.
void OnSignalDuringBox(int sig) {
  box_signal = 1;
  const struct sigaction& previous = box_previous[SignalSlot(sig)];
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  }
}

// While a box is up, SIGTERM and SIGINT are noted (one that the program ignores stays ignored).
class BoxSignals {
 public:
  BoxSignals() {
    box_signal = 0;
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction now {};
      sigaction(sig, nullptr, &now);
      installed_[SignalSlot(sig)] = now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO) != 0;
      if (!installed_[SignalSlot(sig)]) continue;
      box_previous[SignalSlot(sig)] = now;
      struct sigaction ours {};
      ours.sa_handler = OnSignalDuringBox;
      sigemptyset(&ours.sa_mask);
      sigaction(sig, &ours, nullptr);
    }
  }
  ~BoxSignals() {
    for (int sig : {SIGINT, SIGTERM}) {
      if (installed_[SignalSlot(sig)]) sigaction(sig, &box_previous[SignalSlot(sig)], nullptr);
    }
  }
  BoxSignals(const BoxSignals&) = delete;
  BoxSignals& operator=(const BoxSignals&) = delete;

 private:
  bool installed_[2] = {false, false};
};

// The processes a thread of this program started (the box's: SDL shows it from a child).
std::vector<pid_t> ChildrenOfThread(pid_t tid) {
  std::vector<pid_t> children;
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/children");
  long pid = 0;
  while (file >> pid) children.push_back(static_cast<pid_t>(pid));
  return children;
}

class GlPlatformSdl2 final : public GlPlatform {
 public:
  GlPlatformTraits Traits() const override {
    return {.per_window_modes = true, .cursor_counter = false, .boxes_break_on_line_feed = true};
  }
  void SetEventSink(FormEvents* events) override { sink_ = events; }

  GlHandle CreateForm(const Form1& form, bool picture_source) override {
    FormRecord record;
    record.form = form;
    if (!picture_source && EnsureVideo()) {
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, kGlStencilBits);
      // Where the form asks, else centred on its monitor.
      int x = 0, y = 0;
      PlaceOnMonitorSdl2(form.monitor, form.x, form.y, x, y);
      const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
      record.window = SDL_CreateWindow(form.caption.c_str(), x, y, form.client_width_px,
                                       form.client_height_px, flags);
      if (record.window == nullptr) {
        // A display with no stencil: the panels then clip by the cases' squares alone.
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        record.window = SDL_CreateWindow(form.caption.c_str(), x, y, form.client_width_px,
                                         form.client_height_px, flags);
      }
      if (record.window == nullptr) ErrorLine(std::string("SDL_CreateWindow: ") + SDL_GetError());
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
    if (SDL_Window* w = Window(form)) SDL_MaximizeWindow(w);
  }

  void FocusForm(GlHandle form) override {
    if (SDL_Window* w = Window(form)) SDL_SetWindowInputFocus(w);
  }
  double ClientWidth(GlHandle form) override { return ClientSize(form, true); }
  double ClientHeight(GlHandle form) override { return ClientSize(form, false); }
  void SetForegroundWindow(GlHandle window) override {
    if (SDL_Window* w = Window(window)) SDL_RaiseWindow(w);
  }

  bool FormMinimised(GlHandle form) override {
    SDL_Window* window = Window(form);
    return window != nullptr &&
           (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  }

  std::int64_t NowUs() override {
    static const double us_per_count = 1e6 / static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<std::int64_t>(static_cast<double>(SDL_GetPerformanceCounter()) *
                                     us_per_count);
  }

  void PauseUs(std::int64_t us) override {
    if (us <= 0) return;
    timespec t{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  void PumpEvents() override {
    PollVirtualJoystickSdl2();
    if (video_ready_) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) Dispatch(e);
    }
    for (GlHandle form : timers_.TakeDue(Now())) {
      if (sink_ != nullptr && Find(form) != nullptr) sink_->Timer(form);
    }
  }

  void EnterFullScreen(GlHandle form, std::int32_t mode_index) override {
    SDL_Window* w = Window(form);
    SDL_DisplayMode mode;
    if (w == nullptr || SDL_GetDisplayMode(0, mode_index, &mode) != 0) return;
    SDL_SetWindowDisplayMode(w, &mode);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  }

  void LeaveFullScreen(GlHandle form) override {
    SDL_Window* w = Window(form);
    if (w != nullptr && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0) {
      SDL_SetWindowFullscreen(w, 0);
    }
  }

  void FillDisplay(GlHandle form) override {
    SDL_Window* w = Window(form);
    SDL_Rect bounds;
    if (w == nullptr || SDL_GetDisplayBounds(0, &bounds) != 0) return;
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, bounds.x, bounds.y);
    SDL_SetWindowSize(w, bounds.w, bounds.h);
  }

  void CoverMonitor(GlHandle form, int monitor) override {
    SDL_Window* w = Window(form);
    if (w == nullptr) return;
    const SDL_Rect bounds = MonitorBoundsSdl2(monitor);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowResizable(w, SDL_FALSE);
    SDL_SetWindowPosition(w, bounds.x, bounds.y);
    SDL_SetWindowSize(w, bounds.w, bounds.h);
  }

  int MonitorCount() override {
    const int count = EnsureVideo() ? SDL_GetNumVideoDisplays() : 0;
    return count > 0 ? count : 1;
  }

  bool FormScreenPlace(GlHandle form, FormPlace& place) override {
    SDL_Window* w = Window(form);
    return w != nullptr &&
           WindowPlaceSdl2(w, place.monitor, place.x, place.y, place.width, place.height);
  }

  GlHandle CreateDisplayInfo() override { return EnsureVideo() ? 1 : 0; }

  std::int32_t GetDeviceCaps(GlHandle info, int index) override {
    SDL_DisplayMode m;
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

  std::int32_t ChangeDisplayMode(const DisplayModeRecord&, std::uint32_t) override {
    return kDispChangeBadMode;  // per-window modes only
  }

  int ShowCursor(bool) override { return 0; }  // no counter: SetCursorShown
  void SetCursorShown(bool shown) override {
    if (video_ready_) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  }

  [[noreturn]] void EndProgram(int exit_code) override {
    std::fflush(stdout);
    std::fflush(stderr);
    // SDL_Quit gives the display back its desktop mode; the program's own clean-up is skipped.
    SDL_Quit();
    std::_Exit(exit_code);
  }

  SDL_Window* Window(GlHandle form) {
    FormRecord* r = Find(form);
    return r == nullptr ? nullptr : r->window;
  }

 protected:
  MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                               MessageButtons buttons) override {
    // Once the program is ending on a signal, no box holds it up. A question ended that way
    // answers Yes: the panels' questions (full screen? a window instead?) then go on to a
    // window that the quit request closes at once, the way to a normal end; No would end the
    // program at once, without its clean-up.
    const MessageAnswer ended = buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    if (ending_) return ended;
    // The box waits on a thread of its own; this one, the forms' thread, keeps their timers
    // ticking (it touches nothing of SDL's meanwhile) and watches for a terminate signal.
    BoxSignals signals;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::atomic<pid_t> box_thread{0};
    std::atomic<bool> abandoned{false};
    MessageAnswer answer = MessageAnswer::Ok;
    std::thread box([&] {
      box_thread = static_cast<pid_t>(syscall(SYS_gettid));
      const MessageAnswer a = ShowMessageBoxSdl2(text, title, icon, buttons, &abandoned);
      std::lock_guard lock(mutex);
      answer = a;
      done = true;
      answered.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!done) {
      answered.wait_for(lock, std::chrono::milliseconds(kMinTimerIntervalMs));
      if (done) break;
      if (box_signal != 0 && !abandoned) {
        // The program is asked to end: the box goes unanswered (it runs in a child process
        // that SDL waits for; that process has this program's handlers, so it is killed).
        abandoned = true;
        for (pid_t child : ChildrenOfThread(box_thread)) kill(child, SIGKILL);
      }
      lock.unlock();
      for (GlHandle form : timers_.TakeDue(Now())) {
        if (sink_ != nullptr && Find(form) != nullptr) sink_->Timer(form);
      }
      lock.lock();
    }
    lock.unlock();
    box.join();
    if (abandoned) {
      ending_ = true;
      if (sink_ != nullptr) sink_->QuitRequested();
      return ended;
    }
    return answer;
  }

 private:
  struct FormRecord {
    Form1 form;
    SDL_Window* window = nullptr;
    bool shown = false;
  };

  bool EnsureVideo() {
    if (video_ready_) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ErrorLine(std::string("SDL_Init: ") + SDL_GetError());
      return false;
    }
    video_ready_ = true;
    StartJoysticksSdl2();
    return true;
  }

  static std::uint64_t Now() { return SDL_GetTicks64(); }

  FormRecord* Find(GlHandle form) {
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
  }
  GlHandle FormOf(Uint32 window_id) {
    for (auto& [handle, form] : forms_) {
      if (form.window != nullptr && SDL_GetWindowID(form.window) == window_id) return handle;
    }
    return 0;
  }
  double ClientSize(GlHandle form, bool width) {
    FormRecord* r = Find(form);
    if (r == nullptr) return 0;
    if (r->window == nullptr) return width ? r->form.client_width_px : r->form.client_height_px;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(r->window, &w, &h);
    return width ? w : h;
  }

  void Dispatch(const SDL_Event& e) {
    if (sink_ == nullptr) return;
    InputEvent in;
    if (JoystickInputSdl2(e, in)) {
      sink_->Input(0, in);
      return;
    }
    Uint32 window = 0;
    if (PointerWindowSdl2(e, window)) {
      const GlHandle form = FormOf(window);
      if (form != 0 &&
          PointerInputSdl2(e, [&](bool width) { return ClientSize(form, width); }, in)) {
        sink_->Input(form, in);
      }
      return;
    }
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The window with SDL's keyboard focus, or none (0).
        const GlHandle form = FormOf(e.key.windowID);
        const int vk = VirtualKeyOfSdl2(e.key.keysym.sym);
        if (vk < 0) return;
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
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) sink_->Resize(form);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED) {
          sink_->Exposed(form);
        }
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) sink_->CloseRequested(form);
        return;
      }
      case SDL_QUIT:
        sink_->QuitRequested();
        return;
    }
  }

  FormEvents* sink_ = nullptr;
  std::map<GlHandle, FormRecord> forms_;
  GlHandle next_form_ = 1;
  FormTimers timers_;
  bool video_ready_ = false;
  bool ending_ = false;  // a signal ended a box: the program is on its way out
};

GlPlatformSdl2& Backend() {
  static GlPlatformSdl2 os;
  return os;
}

}  // namespace

GlPlatform& PlatformGlPlatform() { return Backend(); }

SDL_Window* WindowOfSdl2(GlHandle dc) { return Backend().Window(dc); }

char PlatformPathSeparator() { return '/'; }

std::string PlatformProgramFolder() {
  char* base = SDL_GetBasePath();
  if (base == nullptr) return ".";
  std::string folder = base;
  SDL_free(base);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
