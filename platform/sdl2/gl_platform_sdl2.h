#pragma once
// Between the two halves of the SDL2 GL backend: the SDL window behind a form's device context.

#include <SDL.h>

#include "glpanel/gl_platform.h"

// The window of the form whose device context is `dc`; null for none or a form without one.
SDL_Window* WindowOfSdl2(GlHandle dc);
