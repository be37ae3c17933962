// The panel program's entry: the framework over the platform's backend and the process's link.
#include <cstdlib>
#include <cstring>

#include "glpanel/gl_error_check.h"
#include "glpanel/panel.h"
#include "glpanel/panel_program.h"
#include "glpanel/textures.h"
#include "link/link_session.h"
#include "link/sim_link.h"

OGLUtils& ProcessOGLUtils() {
  static OGLUtils ogl(PlatformGlPlatform(), CheckedGlRenderer(PlatformGlRenderer()));
  return ogl;
}

namespace {
// ZERAFIN_FULLSCREEN=yes|no answers the start question for tests and demos.
std::optional<bool> FullScreenFromEnvironment() {
  const char* answer = std::getenv("ZERAFIN_FULLSCREEN");
  if (answer == nullptr) return std::nullopt;
  if (std::strcmp(answer, "yes") == 0) return true;
  if (std::strcmp(answer, "no") == 0) return false;
  return std::nullopt;
}
}  // namespace

int RunPanelProgram(Panel& panel) {
  // The process's link, kept open across a simulator that starts late, goes or stalls.
  static LinkSession session(ProcessLink());
  PanelLinkCalls link;
  link.reset_and_open = [] { session.Start(); };
  link.begin_pass = [] { session.BeginPass(); };
  link.close = [] { session.End(); };
  panel.PassHasData = [] { return session.PassHasData(); };
  PanelProgram program(panel, PlatformGlPlatform(), CheckedGlRenderer(PlatformGlRenderer()),
                       ProcessOGLUtils(),
                       std::move(link));
  program.PresetFullScreen = FullScreenFromEnvironment();
  ProcessOGLUtils().SwapInterval = SwapIntervalFor(std::getenv("ZERAFIN_NO_VSYNC"));
  // ZERAFIN_NO_VSYNC: neither vsync nor a cap, for benchmarks that measure the loop flat out.
  program.Pacer.enabled = std::getenv("ZERAFIN_NO_VSYNC") == nullptr;
  SetBitmapLoadHooks([&program] { program.PictureSource(); }, nullptr);
  const int exit_code = program.Run();
  SetBitmapLoadHooks(nullptr, nullptr);
  return exit_code;
}
