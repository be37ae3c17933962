// The GL framework's rendering services in a browser: the page's WebGL 2 context on its canvas.
//
// Implements: a context for the canvas (WebGL 2, with a depth buffer and the stencil the
//   instruments' cases need, no alpha, so the page shows the frame as drawn, and no
//   multisampling, as the desktop's), made current, deleted with the textures made in it;
//   the buffer swap: the frame goes on screen when the program gives the browser its turn,
//   which it does until the browser's next frame (a tab that is not shown does not wait), or,
//   with a swap interval of 0, only for what the browser has waiting (benchmarks); the
//   state calls through glpanel/gl_calls.cpp over the fixed-function calls of
//   platform/web/gl_fixed_web.h.
// Emulates: pixel formats, as the desktop's SDL2 backend does (format 1 for the one the
//   framework asks, set once per form); a new context for each build on one canvas: a canvas has
//   one WebGL context for its life, so each context the framework makes is that one with GL's
//   default state and none of the textures made before.
//   A context the browser takes away ends in the page starting again once it gives one back.
// Leaves out: swap intervals above 1 (the browser paces frames to the display), other pixel
//   formats.
#include <emscripten/emscripten.h>
#include <emscripten/html5_webgl.h>

#include <set>
#include <string>

#include "common/program_name.h"
#include "glpanel/gl_renderer.h"
#include "platform/web/gl_fixed_web.h"
#include "platform/web/gl_platform_web.h"
#include "platform/web/page_web.h"

// The browser's turn: until its next frame (interval 1), or only for what it has waiting
// (interval 0: the frame drawn is shown if the browser shows one before the next is drawn).
EM_ASYNC_JS(void, zerafin_next_browser_frame, (int interval), {
  if (interval != 0 && !(typeof document != "undefined" && document.hidden)) {
    await new Promise(function(resolve) { requestAnimationFrame(function() { resolve(); }); });
    return;
  }
  await new Promise(function(resolve) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function() { resolve(); };
    channel.port2.postMessage(0);
  });
});

// A context the browser takes away (a tablet's tab put aside, the GPU reset) leaves nothing of
// the textures: once the browser gives one back, the page starts again and draws anew.
EM_JS(void, zerafin_watch_context, (), {
  var canvas = Module.canvas || document.getElementById("canvas");
  if (!canvas || canvas.zerafinWatched) return;
  canvas.zerafinWatched = true;
  canvas.addEventListener("webglcontextlost", function(e) {
    e.preventDefault();
    err("the browser took the display's WebGL context away; the page starts again when it is back");
  }, false);
  canvas.addEventListener("webglcontextrestored", function() { location.reload(); }, false);
});

namespace {

class GlRendererWeb final : public GlRendererGl {
 public:
  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override {
    const std::uint32_t needed = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
    if (!IsCanvasFormWeb(dc) || (request.dwFlags & needed) != needed ||
        request.iPixelType != kPfdTypeRgba) {
      return 0;
    }
    return 1;
  }

  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest&) override {
    if (!IsCanvasFormWeb(dc) || index != 1 || formats_set_.contains(dc)) return false;
    formats_set_.insert(dc);
    return true;
  }

  GlHandle CreateContext(GlHandle dc) override {
    if (!IsCanvasFormWeb(dc) || !formats_set_.contains(dc)) return 0;
    if (webgl_ <= 0) {
      EmscriptenWebGLContextAttributes a;
      emscripten_webgl_init_context_attributes(&a);
      a.alpha = EM_FALSE;
      a.depth = EM_TRUE;
      a.stencil = EM_TRUE;
      a.antialias = EM_FALSE;
      a.premultipliedAlpha = EM_FALSE;
      a.preserveDrawingBuffer = EM_FALSE;
      a.majorVersion = 2;
      a.minorVersion = 0;
      webgl_ = emscripten_webgl_create_context(kWebCanvas, &a);
      if (webgl_ <= 0) {
        ErrorLine("this browser gives the page no WebGL 2 context (error " +
                  std::to_string(static_cast<long>(webgl_)) + ")");
        webgl_ = 0;
        return 0;
      }
      zerafin_watch_context();
    }
    const GlHandle context = next_context_++;
    live_.insert(context);
    return context;
  }

  bool MakeCurrent(GlHandle dc, GlHandle context) override {
    if (context == 0) {
      current_ = 0;
      return true;
    }
    if (!IsCanvasFormWeb(dc) || !live_.contains(context) || webgl_ <= 0) return false;
    if (emscripten_webgl_make_context_current(webgl_) != EMSCRIPTEN_RESULT_SUCCESS) return false;
    if (!started_.contains(context)) {
      started_.insert(context);
      FixedGlContextStarted();
    }
    current_ = context;
    return true;
  }

  bool DeleteContext(GlHandle context) override {
    if (live_.erase(context) == 0) return false;
    started_.erase(context);
    FixedGlForgetTextures();
    return true;
  }

  bool SwapBuffers(GlHandle dc) override {
    if (!IsCanvasFormWeb(dc) || current_ == 0) return false;
    zerafin_next_browser_frame(interval_);
    return true;
  }

  void SetSwapInterval(int interval) override { interval_ = interval; }

 private:
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl_ = 0;
  std::set<GlHandle> formats_set_;
  std::set<GlHandle> live_;
  std::set<GlHandle> started_;
  GlHandle next_context_ = 1;
  GlHandle current_ = 0;
  int interval_ = 1;
};

}  // namespace

GlRenderer& PlatformGlRenderer() {
  static GlRendererWeb renderer;
  return renderer;
}
