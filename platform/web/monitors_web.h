#pragma once
// The screen and the canvas in a browser, for the window backends.
//
// Implements: one monitor, the device's screen (its size in device pixels: CSS pixels times the
//   device pixel ratio), and the page's canvas: its backing store's size (the pixels drawn) and
//   its size on the page (CSS pixels), which pointer positions come in.
// Emulates: the screen's colour depth as 32 bits and its refresh rate as unknown (0): the
//   browser paces frames itself.
// Leaves out: other monitors (a page sees only the screen it is on).

// The screen, in device pixels.
void WebScreenSize(int& width, int& height);
// The canvas's backing store: the pixels the display draws.
void WebCanvasSize(int& width, int& height);
// The canvas on the page, in CSS pixels (0 when it is not laid out).
void WebCanvasCssSize(double& width, double& height);
// Where the canvas's top-left corner is in the window, in CSS pixels.
void WebCanvasCssOrigin(double& left, double& top);
