// The screen and the canvas in a browser (platform/web/monitors_web.h).
#include "platform/web/monitors_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>

#include "platform/web/page_web.h"

// Asks the browser afresh on each call and caches nothing, so results follow a resize, zoom or
// scroll. A screen 1536 CSS pixels wide at ratio 1.25 gives 1920; a missing ratio counts as 1.
EM_JS(int, zerafin_screen_width, (), {
  return Math.round(screen.width * (window.devicePixelRatio || 1));
});

EM_JS(int, zerafin_screen_height, (), {
  return Math.round(screen.height * (window.devicePixelRatio || 1));
});

// Measured from the viewport, so scrolling changes it; fractions are kept, and no canvas gives 0.
EM_JS(double, zerafin_canvas_left, (), {
  var canvas = Module.canvas || document.getElementById("canvas");
  return canvas ? canvas.getBoundingClientRect().left : 0;
});
EM_JS(double, zerafin_canvas_top, (), {
  var canvas = Module.canvas || document.getElementById("canvas");
  return canvas ? canvas.getBoundingClientRect().top : 0;
});

namespace {
}  // namespace

void WebScreenSize(int& width, int& height) {
  width = zerafin_screen_width();
  height = zerafin_screen_height();
}

void WebCanvasSize(int& width, int& height) {
  width = height = 0;
  if (emscripten_get_canvas_element_size(kWebCanvas, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) {
    // A failed query yields 0 by 0, whatever it wrote first.
    width = height = 0;
  }
}

// Can differ from the backing store: 800 CSS pixels showing 1600 stored ones means two per CSS
// pixel.
void WebCanvasCssSize(double& width, double& height) {
  width = height = 0;
  if (emscripten_get_element_css_size(kWebCanvas, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) {
    width = height = 0;
  }
}

void WebCanvasCssOrigin(double& left, double& top) {
  left = zerafin_canvas_left();
  top = zerafin_canvas_top();
}
