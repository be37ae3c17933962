// Form toolkit backend for web browsers: the page's <canvas id="canvas"> as the form's window,
// drawn in software in the program's memory and handed to the canvas's 2D context.
//
// Implements: one form on the canvas, first at the form's size in pixels, which it gives the page
//   on the canvas (data-form-width, data-form-height) for the shape of its box; the caption as
//   the page's title; a back buffer in memory
//   (forms/pixel_painter.h) with rectangles, pictures and anti-aliased text from the TrueType
//   file packed with the program, laid out as the desktop's text (forms/text_raster.h); putting
//   the changed rectangles on the canvas with putImageData, each frame then told to the page's
//   test hook (ZerafinNet.frame, with whether the form shows live data); waiting for events in
//   short sleeps that give the browser its turn (Asyncify), so the form keeps its own message
//   loop, with the page's WebSocket polled after each (web_net.h); a new size when the page
//   gives the canvas another backing store (the page makes it its box's size on the screen's
//   own pixels; the form is then drawn scaled to it, its text at the scaled size); the mouse, the
//   wheel, fingers and keys on the canvas (web_input) in the form's pixels; a monotonic clock;
//   off-screen canvases that draw as the canvas does.
// Emulates: the desktop's font lookup for the labels' face ("Arial Black" bold: the Liberation
//   Sans Bold file fontconfig gives on Debian, packed into the program's .data).
// Leaves out: a close box (the page is closed, not the form: the loop runs until then); window
//   placement and monitors (one canvas); joysticks; faces other than the one file packed (every
//   label is drawn in it).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/program_name.h"
#include "forms/forms_os.h"
#include "forms/offscreen.h"
#include "forms/pixel_painter.h"
#include "forms/text_raster.h"
#include "platform/web/input_web.h"
#include "platform/web/monitors_web.h"
#include "platform/web/page_web.h"
#include "platform/web/web_net.h"

// The changed rectangle of the back buffer (rgba, `stride` pixels a row) onto the canvas.
// clang-format off
EM_JS(void, ZerafinFormsPut, (const std::uint8_t* rgba, int stride, int x, int y, int w, int h), {
  const canvas = Module['canvas'];
  if (!canvas) return;
  let context = Module['zerafinForms2d'];
  if (!context || context.canvas !== canvas) {
    context = canvas.getContext('2d', {alpha: false});
    Module['zerafinForms2d'] = context;
  }
  if (!context) return;
  const image = context.createImageData(w, h);
  const row = w * 4;
  if (x === 0 && w === stride) {
    image.data.set(HEAPU8.subarray(rgba + y * row, rgba + (y + h) * row));
  } else {
    for (let r = 0; r < h; r++) {
      const from = rgba + ((y + r) * stride + x) * 4;
      image.data.set(HEAPU8.subarray(from, from + row), r * row);
    }
  }
  context.putImageData(image, x, y);
});

EM_JS(void, ZerafinFormsTitle, (const char* text), { document.title = UTF8ToString(text); });

// How long the last frame took to draw into the back buffer and to put on the canvas, for the
// benchmarks: the last few hundred frames in window.zerafinFormsTimes.
EM_JS(void, ZerafinFormsTimes, (double paint_ms, double present_ms, int width, int height), {
  let times = window['zerafinFormsTimes'];
  if (!times) {
    times = {frames: 0, paintMs: [], presentMs: [], sizes: []};
    window['zerafinFormsTimes'] = times;
  }
  times.frames++;
  times.paintMs.push(paint_ms);
  times.presentMs.push(present_ms);
  times.sizes.push(width + 'x' + height);
  if (times.paintMs.length > 600) {
    times.paintMs.shift();
    times.presentMs.shift();
    times.sizes.shift();
  }
});

// The form's own size, whose shape the page gives the canvas's box.
EM_JS(void, ZerafinFormsShape, (int width, int height), {
  const canvas = Module['canvas'];
  if (!canvas) return;
  canvas.dataset.formWidth = String(width);
  canvas.dataset.formHeight = String(height);
});
// clang-format on

namespace {

// The face every label is drawn in, beside the program in its folder.
constexpr const char* kLabelFontFile = "fonts/LiberationSans-Bold.ttf";
// How long one sleep of a wait lasts at most: an input waits no longer than this.
constexpr int kSleepSliceMs = 8;
// The browser gets a turn at least this often, even while timers are due all the time.
constexpr double kLongestWithoutYieldMs = 16.0;

const TrueTypeFont* LabelFont() {
  static TrueTypeFont font;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string path = std::string(kWebProgramFolder) + "/" + kLabelFontFile;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    if (!in && bytes.empty()) {
      ErrorLine("font '" + path + "': cannot be read; the labels show no text");
    } else if (!font.Load(std::move(bytes), error)) {
      ErrorLine("font '" + path + "': " + error + "; the labels show no text");
    }
  }
  return font.Loaded() ? &font : nullptr;
}

PixelPainter::FontFor LabelFonts() {
  return [](const FontDesc&) { return LabelFont(); };
}

class FormsOsWeb : public FormsOs {
 public:
  bool CreateFormWindow(const Form& form) override {
    form_ = &form;
    width_ = form.DevicePixelWidth();
    height_ = form.DevicePixelHeight();
    ZerafinFormsShape(width_, height_);
    if (emscripten_set_canvas_element_size(kWebCanvas, width_, height_) !=
        EMSCRIPTEN_RESULT_SUCCESS) {
      ErrorLine("the page has no <canvas id=\"canvas\"> to draw on");
      return false;
    }
    painter_.Resize(width_, height_);
    ZerafinFormsTitle(form.Caption().c_str());
    StartWebInput();
    last_yield_ms_ = emscripten_get_now();
    return true;
  }

  void ShowFormWindow() override {}

  void DestroyFormWindow() override { form_ = nullptr; }

  void SetWindowCaption(const std::string& caption) override { ZerafinFormsTitle(caption.c_str()); }

  Painter& BackBuffer() override {
    if (paint_started_ms_ < 0) paint_started_ms_ = emscripten_get_now();
    return painter_;
  }

  void Present(const std::vector<PixelRect>& rects) override {
    const double start = emscripten_get_now();
    bool shown = false;
    for (const PixelRect& rect : rects) {
      const PixelRect r = Intersect(rect, {0, 0, painter_.Width(), painter_.Height()});
      if (r.Empty()) continue;
      ZerafinFormsPut(painter_.Rgba(), painter_.Width(), r.x, r.y, r.w, r.h);
      shown = true;
    }
    if (shown) {
      const double end = emscripten_get_now();
      ZerafinFormsTimes(paint_started_ms_ < 0 ? 0 : start - paint_started_ms_, end - start,
                        painter_.Width(), painter_.Height());
      WebFrameShown(form_ != nullptr && form_->ShowsLiveData);
    }
    paint_started_ms_ = -1;
  }

  WindowEventInfo WaitEvent(int timeout_ms) override {
    const double start = emscripten_get_now();
    for (;;) {
      if (WindowEventInfo event; NextEvent(event)) return event;
      const double now = emscripten_get_now();
      const double left = timeout_ms < 0 ? kSleepSliceMs : start + timeout_ms - now;
      if (left <= 0) {
        // A timer is due: run it, but not for ever without the browser's turn.
        if (now - last_yield_ms_ < kLongestWithoutYieldMs) return {};
        Yield(0);
        if (WindowEventInfo event; NextEvent(event)) return event;
        return {};
      }
      Yield(static_cast<int>(std::ceil(std::min<double>(left, kSleepSliceMs))));
    }
  }

  std::int64_t NowMs() override { return static_cast<std::int64_t>(emscripten_get_now()); }

 private:
  void Yield(int ms) {
    emscripten_sleep(static_cast<unsigned>(ms));
    last_yield_ms_ = emscripten_get_now();
    PollPageNetwork();  // what the browser received meanwhile
  }

  // A new backing store the page gave the canvas, then what a person did.
  bool NextEvent(WindowEventInfo& event) {
    int w = 0, h = 0;
    WebCanvasSize(w, h);
    if (w > 0 && h > 0 && (w != width_ || h != height_)) {
      width_ = w;
      height_ = h;
      // The canvas was cleared with its new size: the form draws itself again, all of it.
      painter_.Resize(w, h);
      event = {WindowEvent::Resized, w, h};
      return true;
    }
    for (const WebInput& in : TakeWebInputs()) inputs_.push_back(in);
    while (!inputs_.empty()) {
      const WebInput in = inputs_.front();
      inputs_.pop_front();
      if (in.kind == WebInput::Kind::Pointer) {
        event = {WindowEvent::Input};
        event.input = in.pointer;
        return true;
      }
      constexpr int kShift = 0x10;
      if (in.key_code == kShift) shift_down_ = in.kind == WebInput::Kind::KeyDown;
      if (in.kind != WebInput::Kind::KeyDown) continue;
      event = {WindowEvent::Input};
      event.input.kind = InputKind::KeyDown;
      event.input.code = in.key_code;
      event.input.shift = shift_down_;
      return true;
    }
    return false;
  }

  const Form* form_ = nullptr;
  PixelPainter painter_{LabelFonts()};
  int width_ = 0, height_ = 0;
  std::deque<WebInput> inputs_;  // taken from the page, not yet handed to the loop
  bool shift_down_ = false;
  double last_yield_ms_ = 0;
  double paint_started_ms_ = -1;  // the frame's first touch of the back buffer
};

class OffscreenCanvasWeb : public OffscreenCanvas {
 public:
  OffscreenCanvasWeb(int w, int h) { painter_.Resize(w, h); }
  Painter& Paint() override { return painter_; }
  Picture Pixels() const override { return painter_.Pixels(); }

 private:
  PixelPainter painter_{LabelFonts()};
};

}  // namespace

FormsOs& PlatformFormsOs() {
  static FormsOsWeb os;
  return os;
}

std::unique_ptr<OffscreenCanvas> MakeOffscreenCanvas(int width_px, int height_px) {
  if (width_px <= 0 || height_px <= 0) return nullptr;
  return std::make_unique<OffscreenCanvasWeb>(width_px, height_px);
}
