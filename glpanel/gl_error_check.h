#pragma once
// ZERAFIN_GL_CHECK=1 (the tests set it): the panel programs look at GL's error flag after every
// frame. The first frame prints the GL version in use ("gl check: GL_VERSION ..." on standard
// error); a frame that leaves an error prints it and ends the program, so no test passes over
// a drawing call the driver refused (the Raspberry Pi's Mesa offers GL 2.1; the tests run
// Mesa with MESA_GL_VERSION_OVERRIDE=2.1).

#include "glpanel/gl_renderer.h"

// The renderer to draw with: `inner` itself, or `inner` checked after each swap when the
// environment asks for it.
GlRenderer& CheckedGlRenderer(GlRenderer& inner);
