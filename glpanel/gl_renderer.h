#pragma once
// The rendering services the GL framework needs: pixel formats and rendering contexts on a
// form's device context, buffer swaps and their interval, and the fixed-pipeline state calls of
// window setup. Backends live in platform/<os>/gl_renderer_<os>.cpp over the OpenGL half shared
// by all (glpanel/gl_calls.cpp); tests use a fake (glpanel/testing/fake_gl_os.h).

#include <cstdint>

#include "glpanel/gl_platform.h"

// The pixel format the framework asks for (the Win32 PIXELFORMATDESCRIPTOR fields it sets; every
// other field is zero). The stencil keeps every moving layer inside its instrument's case.
struct PixelFormatRequest {
  std::uint16_t nSize = 40;
  std::uint16_t nVersion = 1;
  std::uint32_t dwFlags = 0;
  std::uint8_t iPixelType = 0;
  std::uint8_t cColorBits = 0;
  std::uint8_t cDepthBits = 0;
  std::uint8_t cStencilBits = 0;
  std::uint8_t iLayerType = 0;
};
inline constexpr std::uint32_t kPfdDoubleBuffer = 1;
inline constexpr std::uint32_t kPfdDrawToWindow = 4;
inline constexpr std::uint32_t kPfdSupportOpenGl = 32;
inline constexpr std::uint8_t kPfdTypeRgba = 0;
inline constexpr std::uint8_t kPfdMainPlane = 0;
inline constexpr std::uint8_t kGlStencilBits = 8;  // the instruments' cases

enum class GlMatrix { Projection, ModelView };
enum class GlCap { Texture2D, DepthTest, Blend };

class GlRenderer {
 public:
  virtual ~GlRenderer() = default;

  // Pixel formats and rendering contexts.
  virtual int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) = 0;
  virtual bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& request) = 0;
  virtual GlHandle CreateContext(GlHandle dc) = 0;
  virtual bool MakeCurrent(GlHandle dc, GlHandle context) = 0;  // (0, 0): none current
  virtual bool DeleteContext(GlHandle context) = 0;
  virtual bool SwapBuffers(GlHandle dc) = 0;
  // Frames per swap on the current context (0: swap at once); nothing where the driver has no
  // say in it.
  virtual void SetSwapInterval(int interval) = 0;

  // OpenGL and GLU state calls of window setup, on the current context.
  virtual void Viewport(int x, int y, int width, int height) = 0;
  virtual void MatrixMode(GlMatrix matrix) = 0;
  virtual void LoadIdentity() = 0;
  virtual void Perspective(double fovy, double aspect, double z_near, double z_far) = 0;
  virtual void Enable(GlCap cap) = 0;
  virtual void ShadeModelSmooth() = 0;
  virtual void ClearColor(float r, float g, float b, float a) = 0;
  virtual void ClearDepth(double depth) = 0;
  virtual void BlendFuncSrcAlphaOne() = 0;
  virtual void DepthFuncLequal() = 0;
  virtual void HintPerspectiveNicest() = 0;
};

// The OpenGL half of GlRenderer, the same library calls on every platform (glpanel/gl_calls.cpp).
class GlRendererGl : public GlRenderer {
 public:
  void Viewport(int x, int y, int width, int height) override;
  void MatrixMode(GlMatrix matrix) override;
  void LoadIdentity() override;
  void Perspective(double fovy, double aspect, double z_near, double z_far) override;
  void Enable(GlCap cap) override;
  void ShadeModelSmooth() override;
  void ClearColor(float r, float g, float b, float a) override;
  void ClearDepth(double depth) override;
  void BlendFuncSrcAlphaOne() override;
  void DepthFuncLequal() override;
  void HintPerspectiveNicest() override;
};

// The platform's backend (one per process).
GlRenderer& PlatformGlRenderer();
