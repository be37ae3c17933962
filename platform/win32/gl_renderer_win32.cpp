// The GL framework's rendering services on Windows: WGL on a form's device context.
//
// Implements: pixel formats (ChoosePixelFormat, SetPixelFormat), contexts (wglCreateContext,
//   wglMakeCurrent, wglDeleteContext), buffer swaps, the swap interval (WGL_EXT_swap_control,
//   where the driver offers it); the state calls through glpanel/gl_calls.cpp.
// Emulates: nothing.
// Leaves out: nothing the framework asks for.
#include <windows.h>

#include "glpanel/gl_renderer.h"

namespace {

PIXELFORMATDESCRIPTOR Descriptor(const PixelFormatRequest& request) {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = request.nSize;
  pfd.nVersion = request.nVersion;
  pfd.dwFlags = request.dwFlags;
  pfd.iPixelType = request.iPixelType;
  pfd.cColorBits = request.cColorBits;
  pfd.cDepthBits = request.cDepthBits;
  pfd.cStencilBits = request.cStencilBits;
  pfd.iLayerType = request.iLayerType;
  return pfd;
}

class GlRendererWin32 final : public GlRendererGl {
 public:
  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override {
    const PIXELFORMATDESCRIPTOR pfd = Descriptor(request);
    return ::ChoosePixelFormat(reinterpret_cast<HDC>(dc), &pfd);
  }
  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& request) override {
    const PIXELFORMATDESCRIPTOR pfd = Descriptor(request);
    return ::SetPixelFormat(reinterpret_cast<HDC>(dc), index, &pfd) != FALSE;
  }
  GlHandle CreateContext(GlHandle dc) override {
    return reinterpret_cast<GlHandle>(wglCreateContext(reinterpret_cast<HDC>(dc)));
  }
  bool MakeCurrent(GlHandle dc, GlHandle context) override {
    return wglMakeCurrent(reinterpret_cast<HDC>(dc), reinterpret_cast<HGLRC>(context)) != FALSE;
  }
  bool DeleteContext(GlHandle context) override {
    return wglDeleteContext(reinterpret_cast<HGLRC>(context)) != FALSE;
  }
  bool SwapBuffers(GlHandle dc) override {
    return ::SwapBuffers(reinterpret_cast<HDC>(dc)) != FALSE;
  }
  void SetSwapInterval(int interval) override {
    using SwapIntervalFn = BOOL(WINAPI*)(int);
    // GetProcAddress-style results are cast through void* to their real type.
    auto swap_interval = reinterpret_cast<SwapIntervalFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    if (swap_interval != nullptr) swap_interval(interval);
  }
};

}  // namespace

GlRenderer& PlatformGlRenderer() {
  static GlRendererWin32 renderer;
  return renderer;
}
