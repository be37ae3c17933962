#pragma once
// Between the two halves of the web GL backend: whether a form's device context is the canvas's.
//
// Implements: nothing of its own (platform/web/gl_platform_web.cpp and gl_renderer_web.cpp say
//   what they implement).
// Emulates: nothing.
// Leaves out: nothing.
#include "glpanel/gl_platform.h"

// Whether `dc` is the device context of a form that draws on the page's canvas.
bool IsCanvasFormWeb(GlHandle dc);
