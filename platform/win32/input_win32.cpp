/*
 * Turns wheel and left-button messages into one InputEvent, with the caller's wheel remainder
 * carried from message to message; false means there is nothing to deliver.
 */
#include "platform/win32/input_win32.h"

bool PointerInputWin32(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int& wheel,
                       InputEvent& input) {
  switch (message) {
    case WM_MOUSEWHEEL: {
      wheel += GET_WHEEL_DELTA_WPARAM(wparam);
      // Division truncates toward zero, so the rest keeps its sign: 150 gives one notch and leaves
      // 30, -150 gives -1 and leaves -30.
      const int notches = wheel / WHEEL_DELTA;
      wheel -= notches * WHEEL_DELTA;
      if (notches == 0) return false;
      // Wheel positions come in screen coordinates, negative left of or above the primary monitor,
      // hence the signed casts.
      POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      ScreenToClient(window, &p);
      input.kind = InputKind::Wheel;
      input.notches = notches;
      input.x = p.x;
      input.y = p.y;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      if (message == WM_MOUSEMOVE && (wparam & MK_LBUTTON) == 0) return false;
      if (message == WM_LBUTTONDOWN) SetCapture(window);
      if (message == WM_LBUTTONUP) ReleaseCapture();
      input.kind = message == WM_LBUTTONDOWN ? InputKind::PointerDown
                   : message == WM_LBUTTONUP ? InputKind::PointerUp
                                             : InputKind::PointerMove;
      input.x = static_cast<short>(LOWORD(lparam));
      input.y = static_cast<short>(HIWORD(lparam));
      return true;
    default:
      return false;
  }
}
