// Input in a browser (platform/web/input_web.h), through Emscripten's html5.h callbacks: the
// browser calls them between the program's turns, and they only queue what came.
#include "platform/web/input_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <utility>

#include "platform/web/monitors_web.h"
#include "platform/web/page_web.h"

namespace {

std::vector<WebInput> pending;
bool started = false;
bool left_down = false;
double wheel_rest = 0;  // scrolled, not yet a whole notch
double wheel_last_ms = -1e9;  // when the last wheel event came
// Wheel events further apart than this are turns of their own.
constexpr double kWheelTurnGapMs = 200;

// Windows virtual-key codes, which the page's keyCode is for the keys the programs see.
int VirtualKeyOfWeb(unsigned long key_code) {
  const int k = static_cast<int>(key_code);
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
  if (k >= 112 && k <= 123) return k;  // F1 to F12
  if (k >= 96 && k <= 105) return k;   // the keypad's digits
  switch (k) {
    case 8:
    case 9:
    case 13:
    case 16:
    case 17:
    case 18:
    case 27:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 45:
    case 46:
      return k;
  }
  return -1;
}

// From the canvas's CSS pixels to its backing pixels.
void ToCanvasPixels(double css_x, double css_y, double& x, double& y) {
  int bw = 0, bh = 0;
  double cw = 0, ch = 0;
  WebCanvasSize(bw, bh);
  WebCanvasCssSize(cw, ch);
  x = cw > 0 ? css_x * bw / cw : css_x;
  y = ch > 0 ? css_y * bh / ch : css_y;
}

void Push(WebInput input) { pending.push_back(std::move(input)); }

void PushPointer(InputKind kind, double css_x, double css_y, int finger) {
  WebInput in;
  in.kind = WebInput::Kind::Pointer;
  in.pointer.kind = kind;
  in.pointer.finger = finger;
  ToCanvasPixels(css_x, css_y, in.pointer.x, in.pointer.y);
  Push(std::move(in));
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  const int vk = VirtualKeyOfWeb(e->keyCode);
  if (vk < 0) return EM_FALSE;
  WebInput in;
  in.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? WebInput::Kind::KeyDown : WebInput::Kind::KeyUp;
  in.key_code = vk;
  Push(std::move(in));
  return vk == 112 ? EM_TRUE : EM_FALSE;  // F1 is the program's, not the browser's help
}

EM_BOOL OnMouseDown(int, const EmscriptenMouseEvent* e, void*) {
  if (e->button != 0) return EM_FALSE;
  left_down = true;
  PushPointer(InputKind::PointerDown, e->targetX, e->targetY, -1);
  return EM_FALSE;
}

// Moves and the release come to the window, so a drag that leaves the canvas still ends.
EM_BOOL OnMouseMoveOrUp(int type, const EmscriptenMouseEvent* e, void*) {
  if (!left_down) return EM_FALSE;
  if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
    if (e->button != 0) return EM_FALSE;
    left_down = false;
  }
  double left = 0, top = 0;
  WebCanvasCssOrigin(left, top);
  PushPointer(type == EMSCRIPTEN_EVENT_MOUSEUP ? InputKind::PointerUp : InputKind::PointerMove,
              e->clientX - left, e->clientY - top, -1);
  return EM_FALSE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* e, void*) {
  double notches = 0;
  switch (e->deltaMode) {
    case DOM_DELTA_PIXEL:
      notches = e->deltaY / 100.0;
      break;
    case DOM_DELTA_LINE:
      notches = e->deltaY / 3.0;
      break;
    default:
      notches = e->deltaY;
      break;
  }
  // The first event of a turn is a notch however few pixels the browser says it scrolled:
  // browsers differ in how many pixels a notch is, and Chromium gives half as many at two
  // device pixels a CSS pixel. Within a turn the pixels add up.
  const double now = emscripten_get_now();
  const bool new_turn = now - wheel_last_ms > kWheelTurnGapMs;
  wheel_last_ms = now;
  if (new_turn) wheel_rest = 0;
  // Scrolled down (a positive delta) is towards the user.
  wheel_rest -= notches;
  double whole = std::trunc(wheel_rest);
  if (whole == 0 && new_turn && notches != 0) whole = wheel_rest > 0 ? 1 : -1;
  if (whole == 0) return EM_TRUE;
  wheel_rest -= whole;
  WebInput in;
  in.kind = WebInput::Kind::Pointer;
  in.pointer.kind = InputKind::Wheel;
  in.pointer.notches = static_cast<int>(whole);
  ToCanvasPixels(e->mouse.targetX, e->mouse.targetY, in.pointer.x, in.pointer.y);
  Push(std::move(in));
  return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
  InputKind kind = InputKind::PointerMove;
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) kind = InputKind::PointerDown;
  if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
    kind = InputKind::PointerUp;
  }
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    PushPointer(kind, t.targetX, t.targetY, static_cast<int>(t.identifier & 0x7FFFFFFF));
  }
  return EM_TRUE;  // no mouse copy of the finger, no scrolling of the page
}

}  // namespace

void StartWebInput() {
  if (started) return;
  started = true;
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_mousedown_callback(kWebCanvas, nullptr, EM_TRUE, OnMouseDown);
  emscripten_set_mousemove_callback(window, nullptr, EM_TRUE, OnMouseMoveOrUp);
  emscripten_set_mouseup_callback(window, nullptr, EM_TRUE, OnMouseMoveOrUp);
  emscripten_set_wheel_callback(kWebCanvas, nullptr, EM_TRUE, OnWheel);
  emscripten_set_touchstart_callback(kWebCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kWebCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kWebCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kWebCanvas, nullptr, EM_TRUE, OnTouch);
}

std::vector<WebInput> TakeWebInputs() {
  std::vector<WebInput> taken;
  taken.swap(pending);
  return taken;
}
