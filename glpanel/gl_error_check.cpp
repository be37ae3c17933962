/*
 * Puts a checking layer between the drawing loop and a renderer, or hands the renderer back
 * untouched unless the environment variable is exactly "1". Calls other than the swap go straight
 * through, so an error from window setup stays in GL's flags and is counted against the next frame
 * swapped, unless something else reads it first.
 */
#include "common/program_name.h"
#include "glpanel/gl_error_check.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class ErrorCheckedRenderer : public GlRenderer {
 public:
  explicit ErrorCheckedRenderer(GlRenderer& inner) : inner_(inner) {}

  bool SwapBuffers(GlHandle dc) override {
    // Asked at the first swap rather than in the constructor, because glGetString needs a current
    // context.
    if (frames_ == 0) {
      const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      ErrorLine(std::string("gl check: GL_VERSION ") + (version != nullptr ? version : "(none)"));
    }
    // Counted before the check, so an invalid enum in the first frame reads "GL error 0x0500 in
    // frame 1".
    ++frames_;
    bool failed = false;
    // Each error flag the frame set, at most a few (a lost context repeats one forever).
    for (int i = 0; i < 8; ++i) {
      const GLenum error = glGetError();
      if (error == GL_NO_ERROR) break;
      char line[64];
      std::snprintf(line, sizeof line, "gl check: GL error 0x%04X in frame %lu", error, frames_);
      ErrorLine(line);
      failed = true;
    }
    if (failed) {
      std::fflush(stderr);
      // _Exit runs no destructors or atexit handlers and may leave streams unflushed, hence the
      // flush before it.
      std::_Exit(3);
    }
    // Reached only by a frame without errors; whatever the swap itself raises shows up in the next
    // frame's check.
    return inner_.SwapBuffers(dc);
  }

  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& r) override {
    return inner_.ChoosePixelFormat(dc, r);
  }
  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& r) override {
    return inner_.SetPixelFormat(dc, index, r);
  }
  GlHandle CreateContext(GlHandle dc) override { return inner_.CreateContext(dc); }
  bool MakeCurrent(GlHandle dc, GlHandle context) override {
    return inner_.MakeCurrent(dc, context);
  }
  bool DeleteContext(GlHandle context) override { return inner_.DeleteContext(context); }
  void SetSwapInterval(int interval) override { inner_.SetSwapInterval(interval); }
  void Viewport(int x, int y, int w, int h) override { inner_.Viewport(x, y, w, h); }
  void MatrixMode(GlMatrix matrix) override { inner_.MatrixMode(matrix); }
  void LoadIdentity() override { inner_.LoadIdentity(); }
  void Perspective(double fovy, double aspect, double z_near, double z_far) override {
    inner_.Perspective(fovy, aspect, z_near, z_far);
  }
  void Enable(GlCap cap) override { inner_.Enable(cap); }
  void ShadeModelSmooth() override { inner_.ShadeModelSmooth(); }
  void ClearColor(float r, float g, float b, float a) override { inner_.ClearColor(r, g, b, a); }
  void ClearDepth(double depth) override { inner_.ClearDepth(depth); }
  void BlendFuncSrcAlphaOne() override { inner_.BlendFuncSrcAlphaOne(); }
  void DepthFuncLequal() override { inner_.DepthFuncLequal(); }
  void HintPerspectiveNicest() override { inner_.HintPerspectiveNicest(); }

 private:
  GlRenderer& inner_;
  unsigned long frames_ = 0;
};

}  // namespace

GlRenderer& CheckedGlRenderer(GlRenderer& inner) {
  const char* check = std::getenv("ZERAFIN_GL_CHECK");
  if (check == nullptr || std::strcmp(check, "1") != 0) return inner;
  // Built once and bound to the first renderer passed, which must outlive it; later calls return
  // this same wrapper whatever they pass.
  static ErrorCheckedRenderer checked(inner);
  return checked;
}
