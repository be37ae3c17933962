// The GL framework's rendering services over SDL2: one GL context per form window.
//
// Implements: contexts (SDL_GL_CreateContext, made current, deleted), buffer swaps, the swap
//   interval; the state calls through glpanel/gl_calls.cpp.
// Emulates: pixel formats. The window was made with the only format the framework asks for
//   (RGBA, double-buffered, 16-bit depth), so choosing answers format 1 for such a request, and
//   setting takes format 1 once per window, as on Windows.
// Leaves out: every other pixel format.
#include <cstdio>

#include "common/program_name.h"
#include "glpanel/gl_renderer.h"
#include "platform/sdl2/gl_platform_sdl2.h"

namespace {

constexpr const char* kPixelFormatSet = "zerafin.pixel_format_set";

class GlRendererSdl2 final : public GlRendererGl {
 public:
  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override {
    const std::uint32_t needed = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
    if (WindowOfSdl2(dc) == nullptr || (request.dwFlags & needed) != needed ||
        request.iPixelType != kPfdTypeRgba) {
      return 0;
    }
    return 1;
  }

  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest&) override {
    SDL_Window* w = WindowOfSdl2(dc);
    if (w == nullptr || index != 1 || SDL_GetWindowData(w, kPixelFormatSet) != nullptr) {
      return false;
    }
    SDL_SetWindowData(w, kPixelFormatSet, w);
    return true;
  }

  GlHandle CreateContext(GlHandle dc) override {
    SDL_Window* w = WindowOfSdl2(dc);
    if (w == nullptr) return 0;
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (context == nullptr) {
      ErrorLine(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
      return 0;
    }
    return reinterpret_cast<GlHandle>(context);
  }

  bool MakeCurrent(GlHandle dc, GlHandle context) override {
    if (context == 0) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    SDL_Window* w = WindowOfSdl2(dc);
    if (w == nullptr) return false;
    return SDL_GL_MakeCurrent(w, reinterpret_cast<SDL_GLContext>(context)) == 0;
  }

  bool DeleteContext(GlHandle context) override {
    if (context == 0) return false;
    SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
    return true;
  }

  bool SwapBuffers(GlHandle dc) override {
    SDL_Window* w = WindowOfSdl2(dc);
    if (w == nullptr) return false;
    SDL_GL_SwapWindow(w);
    return true;
  }

  void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
};

}  // namespace

GlRenderer& PlatformGlRenderer() {
  static GlRendererSdl2 renderer;
  return renderer;
}
