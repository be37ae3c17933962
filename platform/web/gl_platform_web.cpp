// The GL framework's platform services in a browser: every panel form is the page's canvas.
//
// Implements: forms (the canvas, hidden while no form is shown on it), show, focus, the client
//   size (the canvas's backing store, which the page sizes to its box times the device pixel
//   ratio), the hidden state (the page's tab not shown), a microsecond frame clock and a pause
//   that gives the browser its turn, the event pump (keys, the wheel, the mouse and fingers,
//   platform/web/input_web.h; a new canvas size as a resize), display information (the screen
//   as the one monitor, platform/web/monitors_web.h), showing and hiding the cursor over the
//   canvas, message boxes (forms/message_box.h), ending the program.
// Emulates: Timer1 (glpanel/form_timers.h, ticked from the event pump); the start question
//   "Pantalla Completa?", answered from the page's URL without a box (`fullscreen=1`: Yes;
//   anything else: No), since a page cannot go full screen before a touch or a click; display
//   modes and full screen: the modes offered are the screen's own and the two the panels ask
//   for, and a full-screen form is the page full screen (which a browser allows only soon after
//   a touch, a click or a key: F1 switches it, and the page itself asks at the first touch or
//   click), the canvas as the page lays it out; the picture source as a form with no canvas;
//   the device context and window handle as the form's own handle.
// Leaves out: changing the display's mode (traits.per_window_modes), the cursor display
//   counter (traits.cursor_counter), carriage-return line breaks in boxes
//   (traits.boxes_break_on_line_feed), a window's place on the screen (the page has none to
//   remember), joysticks, the close box (a page is closed with its tab: nothing runs then).
#include "platform/web/gl_platform_web.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "glpanel/form_timers.h"
#include "glpanel/panel_program.h"
#include "platform/web/input_web.h"
#include "platform/web/monitors_web.h"
#include "platform/web/page_web.h"
#include "platform/web/web_net.h"

EM_JS(void, zerafin_canvas_shown, (int shown), {
  var canvas = Module.canvas || document.getElementById("canvas");
  if (canvas) canvas.style.visibility = shown ? "visible" : "hidden";
});

EM_JS(void, zerafin_canvas_cursor, (int shown), {
  var canvas = Module.canvas || document.getElementById("canvas");
  if (canvas) canvas.style.cursor = shown ? "" : "none";
});

// The page full screen, or back in its window. A browser allows the first only shortly after a
// touch, a click or a key (F1 is one); refused, the page stays as it is.
EM_JS(void, zerafin_page_full_screen, (int full), {
  if (typeof document == "undefined") return;
  var root = document.documentElement;
  var now = document.fullscreenElement || document.webkitFullscreenElement;
  try {
    var asked = null;
    if (full && !now) {
      var request = root.requestFullscreen || root.webkitRequestFullscreen;
      if (request) asked = request.call(root, {navigationUI: "hide"});
    } else if (!full && now) {
      var exit = document.exitFullscreen || document.webkitExitFullscreen;
      if (exit) asked = exit.call(document);
    }
    if (asked && asked.catch) asked.catch(function() {});
  } catch (e) {
  }
});
EM_JS(int, zerafin_page_hidden, (), {
  return typeof document != "undefined" && document.hidden ? 1 : 0;
});

namespace {

// The modes a page offers: the screen's own first, then those the panels ask for.
struct OfferedMode {
  int width, height, bits;
};
constexpr OfferedMode kPanelModes[] = {{800, 600, 16}, {640, 480, 16}};

class GlPlatformWeb final : public GlPlatform {
 public:
  GlPlatformTraits Traits() const override {
    return {.per_window_modes = true, .cursor_counter = false, .boxes_break_on_line_feed = true};
  }
  void SetEventSink(FormEvents* events) override { sink_ = events; }

  GlHandle CreateForm(const Form1& form, bool picture_source) override {
    const GlHandle handle = next_form_++;
    forms_[handle] = {form, picture_source, false};
    if (!picture_source) StartWebInput();
    if (form.timer_interval_ms > 0) {
      timers_.Start(handle, static_cast<std::uint32_t>(form.timer_interval_ms), NowMs());
    }
    return handle;
  }

  void DestroyForm(GlHandle form) override {
    auto it = forms_.find(form);
    if (it == forms_.end()) return;
    timers_.Stop(form);
    const bool was_shown = it->second.shown;
    forms_.erase(it);
    // The window is gone: the canvas shows nothing until a form is shown on it again.
    if (was_shown && ShownForms() == 0) zerafin_canvas_shown(0);
  }

  bool FormShown(GlHandle form) override {
    const FormRecord* r = Find(form);
    return r != nullptr && r->shown;
  }
  GlHandle DeviceContext(GlHandle form) override { return OnCanvas(form) ? form : 0; }
  GlHandle WindowHandle(GlHandle form) override { return OnCanvas(form) ? form : 0; }

  void ShowForm(GlHandle form) override {
    FormRecord* r = Find(form);
    if (r == nullptr || r->picture_source) return;
    r->shown = true;
    zerafin_canvas_shown(1);
    WebCanvasSize(canvas_w_, canvas_h_);
  }
  void MaximiseForm(GlHandle) override {}
  void FocusForm(GlHandle) override {}
  double ClientWidth(GlHandle form) override { return ClientSize(form, true); }
  double ClientHeight(GlHandle form) override { return ClientSize(form, false); }
  void SetForegroundWindow(GlHandle) override {}

  bool FormMinimised(GlHandle form) override { return OnCanvas(form) && zerafin_page_hidden() != 0; }

  std::int64_t NowUs() override { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

  void PauseUs(std::int64_t us) override {
    if (us <= 0) return;
    emscripten_sleep(static_cast<unsigned>((us + 500) / 1000));
  }

  void PumpEvents() override {
    PollPageNetwork();
    if (sink_ == nullptr) return;
    for (const WebInput& in : TakeWebInputs()) Dispatch(in);
    // The page resized the canvas (its box, or the device pixel ratio, changed).
    int w = 0, h = 0;
    WebCanvasSize(w, h);
    if (w != canvas_w_ || h != canvas_h_) {
      canvas_w_ = w;
      canvas_h_ = h;
      for (auto& [handle, record] : forms_) {
        if (record.shown && sink_ != nullptr) sink_->Resize(handle);
      }
    }
    for (GlHandle form : timers_.TakeDue(NowMs())) {
      if (sink_ != nullptr && Find(form) != nullptr) sink_->Timer(form);
    }
  }

  void EnterFullScreen(GlHandle form, std::int32_t) override { FullScreen(form, true); }
  void LeaveFullScreen(GlHandle form) override { FullScreen(form, false); }
  void FillDisplay(GlHandle form) override { FullScreen(form, true); }
  void CoverMonitor(GlHandle form, int) override { FullScreen(form, true); }
  int MonitorCount() override { return 1; }
  bool FormScreenPlace(GlHandle, FormPlace&) override { return false; }

  GlHandle CreateDisplayInfo() override { return 1; }
  std::int32_t GetDeviceCaps(GlHandle info, int index) override {
    if (info == 0) return 0;
    int w = 0, h = 0;
    WebScreenSize(w, h);
    switch (index) {
      case kHorzRes:
        return w;
      case kVertRes:
        return h;
      case kBitsPixel:
        return 32;
      case kVRefresh:
        return 0;  // unknown: the browser paces the frames
    }
    return 0;
  }
  void DeleteDisplayInfo(GlHandle) override {}

  bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) override {
    constexpr std::int32_t kPanelCount = sizeof kPanelModes / sizeof kPanelModes[0];
    if (index < 0 || index > kPanelCount) return false;
    int w = 0, h = 0, bits = 32;
    if (index == 0) {
      WebScreenSize(w, h);
    } else {
      w = kPanelModes[index - 1].width;
      h = kPanelModes[index - 1].height;
      bits = kPanelModes[index - 1].bits;
    }
    record.dmPelsWidth = static_cast<std::uint32_t>(w);
    record.dmPelsHeight = static_cast<std::uint32_t>(h);
    record.dmBitsPerPel = static_cast<std::uint32_t>(bits);
    record.dmDisplayFrequency = 0;
    record.dmFields = kModeFieldsWithRefresh;
    return true;
  }
  std::int32_t ChangeDisplayMode(const DisplayModeRecord&, std::uint32_t) override {
    return kDispChangeBadMode;  // per-window modes only
  }

  int ShowCursor(bool) override { return 0; }  // no counter: SetCursorShown
  void SetCursorShown(bool shown) override { zerafin_canvas_cursor(shown ? 1 : 0); }

  void FrameShown(GlHandle, bool with_data) override { WebFrameShown(with_data); }

  [[noreturn]] void EndProgram(int exit_code) override {
    std::fflush(stdout);
    std::fflush(stderr);
    emscripten_force_exit(exit_code);
    std::_Exit(exit_code);
  }

  bool OnCanvas(GlHandle form) {
    const FormRecord* r = Find(form);
    return r != nullptr && !r->picture_source;
  }

 protected:
  MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                               MessageButtons buttons) override {
    if (text == kStartQuestionText && buttons == MessageButtons::YesNo) {
      // A page goes full screen only at a touch or a click, which its script waits for.
      const bool yes = WebUrlSetting("fullscreen").value_or("") == "1";
      std::fprintf(stderr, "%s: %s %s (the page's fullscreen setting)\n", title.c_str(),
                   text.c_str(), yes ? "Yes" : "No");
      return yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    // The timers do not tick while the box waits: nothing here draws until it is answered.
    return ::ShowMessageBox(text, title, icon, buttons);
  }

 private:
  struct FormRecord {
    Form1 form;
    bool picture_source = false;
    bool shown = false;
  };

  void FullScreen(GlHandle form, bool full) {
    if (OnCanvas(form)) zerafin_page_full_screen(full ? 1 : 0);
  }

  static std::uint64_t NowMs() { return static_cast<std::uint64_t>(emscripten_get_now()); }

  FormRecord* Find(GlHandle form) {
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
  }
  int ShownForms() const {
    int n = 0;
    for (const auto& [handle, record] : forms_) n += record.shown ? 1 : 0;
    return n;
  }
  double ClientSize(GlHandle form, bool width) {
    FormRecord* r = Find(form);
    if (r == nullptr) return 0;
    if (r->picture_source) return width ? r->form.client_width_px : r->form.client_height_px;
    int w = 0, h = 0;
    WebCanvasSize(w, h);
    return width ? w : h;
  }
  // Keys go to the one shown form (the page has the keyboard, not a window of its own).
  GlHandle KeyForm() const {
    for (const auto& [handle, record] : forms_) {
      if (record.shown) return handle;
    }
    return 0;
  }

  void Dispatch(const WebInput& in) {
    switch (in.kind) {
      case WebInput::Kind::KeyDown:
        sink_->KeyDown(KeyForm(), in.key_code);
        return;
      case WebInput::Kind::KeyUp:
        sink_->KeyUp(KeyForm(), in.key_code);
        return;
      case WebInput::Kind::Pointer:
        if (const GlHandle form = KeyForm(); form != 0) sink_->Input(form, in.pointer);
        return;
    }
  }

  FormEvents* sink_ = nullptr;
  std::map<GlHandle, FormRecord> forms_;
  GlHandle next_form_ = 1;
  FormTimers timers_;
  int canvas_w_ = 0, canvas_h_ = 0;
};

GlPlatformWeb& Backend() {
  static GlPlatformWeb os;
  return os;
}

}  // namespace

GlPlatform& PlatformGlPlatform() { return Backend(); }

bool IsCanvasFormWeb(GlHandle dc) { return Backend().OnCanvas(dc); }

char PlatformPathSeparator() { return '/'; }

std::string PlatformProgramFolder() { return kWebProgramFolder; }
