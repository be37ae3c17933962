// The OpenGL half of the framework's OS services: the same library calls on every platform.
#include <GL/gl.h>
#include <GL/glu.h>

#include "glpanel/gl_os.h"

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
  return GL_TEXTURE_2D;
}
}  // namespace

void GlOsWithGl::Viewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }
void GlOsWithGl::MatrixMode(GlMatrix matrix) {
  glMatrixMode(matrix == GlMatrix::Projection ? GL_PROJECTION : GL_MODELVIEW);
}
void GlOsWithGl::LoadIdentity() { glLoadIdentity(); }
void GlOsWithGl::Perspective(double fovy, double aspect, double z_near, double z_far) {
  gluPerspective(fovy, aspect, z_near, z_far);
}
void GlOsWithGl::Enable(GlCap cap) { glEnable(CapOf(cap)); }
void GlOsWithGl::ShadeModelSmooth() { glShadeModel(GL_SMOOTH); }
void GlOsWithGl::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void GlOsWithGl::ClearDepth(double depth) { glClearDepth(depth); }
void GlOsWithGl::BlendFuncSrcAlphaOne() { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }
void GlOsWithGl::DepthFuncLequal() { glDepthFunc(GL_LEQUAL); }
void GlOsWithGl::HintPerspectiveNicest() { glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST); }
