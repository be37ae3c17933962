// The OpenGL half of the framework's rendering services: the same library calls on every platform.
#include <GL/gl.h>
#include <GL/glu.h>

#include "glpanel/gl_renderer.h"

namespace {
GLenum CapOf(GlCap cap) {
  switch (cap) {
    case GlCap::Texture2D:
      return GL_TEXTURE_2D;
    case GlCap::DepthTest:
      return GL_DEPTH_TEST;
    case GlCap::Blend:
      return GL_BLEND;
  }
  // Reached only by a value outside the enumerators.
  return GL_TEXTURE_2D;
}
}  // namespace

void GlRendererGl::Viewport(int x, int y, int width, int height) {
  glViewport(x, y, width, height);
}
void GlRendererGl::MatrixMode(GlMatrix matrix) {
  // The choice stays in force: LoadIdentity and Perspective act on whichever matrix was selected
  // last.
  glMatrixMode(matrix == GlMatrix::Projection ? GL_PROJECTION : GL_MODELVIEW);
}
void GlRendererGl::LoadIdentity() { glLoadIdentity(); }
void GlRendererGl::Perspective(double fovy, double aspect, double z_near, double z_far) {
  // Multiplies the current matrix rather than replacing it, so LoadIdentity has to come first or
  // repeated calls pile up; fovy is in degrees.
  gluPerspective(fovy, aspect, z_near, z_far);
}
void GlRendererGl::Enable(GlCap cap) { glEnable(CapOf(cap)); }
void GlRendererGl::ShadeModelSmooth() { glShadeModel(GL_SMOOTH); }
void GlRendererGl::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void GlRendererGl::ClearDepth(double depth) { glClearDepth(depth); }
// Adds light: a source of 0.5 at alpha 0.5 adds 0.25 to the colour already there.
void GlRendererGl::BlendFuncSrcAlphaOne() { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }
// Equal depth passes, so a later layer in the same plane still shows.
void GlRendererGl::DepthFuncLequal() { glDepthFunc(GL_LEQUAL); }
void GlRendererGl::HintPerspectiveNicest() { glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST); }
