#pragma once
// Module OGLUtils: the GL window's pixel format and rendering context, its projection and fixed
// state, the full-screen display mode and the hidden cursor, and their release. The rules live
// here for every platform: where a platform lacks a service (a display-wide mode change, a cursor
// counter) this module keeps it over what the platform has.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"

// Messages: text, title, icon.
inline constexpr const char* kNoPixelFormatText = "Can't Find A Suitable PixelFormat.";
inline constexpr const char* kSetPixelFormatText = "Can't Set The PixelFormat.";
inline constexpr const char* kCreateContextText = "Can't Create A GL Rendering Context.";
inline constexpr const char* kActivateContextText = "Can't Activate The GL Rendering Context.";
inline constexpr const char* kInitFailedText = "Initialization Failed.";
inline constexpr const char* kErrorTitle = "ERROR";
inline constexpr const char* kModeRefusedText =
    "The Requested Mode Is Not Supported By\rYour Video Card. Use Windowed Mode Instead?";
inline constexpr const char* kModeTitle = "Qora GL";
inline constexpr const char* kWillCloseText = "Program Will Now Close.";
inline constexpr const char* kRestoreFailedText =
    "The Requested Mode Is Not Supported By Your Video Card";
inline constexpr const char* kReleaseCurrentText = "Release Of DC And RC Failed.";
inline constexpr const char* kDeleteContextText = "Release Rendering Context Failed.";
inline constexpr const char* kShutdownTitle = "SHUTDOWN ERROR";

// Exit code of a program that ends because it cannot go on (declined fall-back, failed build,
// unreadable bitmap).
inline constexpr int kFailureExitCode = 1;

// The pixel format BuildGlWindow asks for with `bits` colour bits.
PixelFormatRequest GlWindowPixelFormat(std::uint8_t bits);

// The swap interval for the value of ZERAFIN_NO_VSYNC (null when unset): vsync where the driver
// offers it, so a panel does not burn a core; set to anything, none (benchmarks, tests).
int SwapIntervalFor(const char* no_vsync);

struct DesktopModeValues {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bits = 0;
  std::int32_t refresh = 0;
};

class OGLUtils {
 public:
  OGLUtils(GlPlatform& platform, GlRenderer& renderer) : platform_(platform), gl_(renderer) {}
  OGLUtils(const OGLUtils&) = delete;
  OGLUtils& operator=(const OGLUtils&) = delete;

  // The panel's texture-set loader, called by InitGlState.
  std::function<bool()> LoadPanelTextures;
  // False for the program whose InitGlState leaves the depth function at its default (less).
  bool SetsDepthFunction = true;
  // Frames per swap, set on each new rendering context.
  int SwapInterval = 1;

  bool BuildGlWindow(GlHandle window, std::int16_t width, std::int16_t height, std::int16_t bits,
                     bool& full_screen);
  void ReleaseGlWindow();
  void SetProjection(std::int32_t width, std::int32_t height);
  bool InitGlState();
  void EnterDisplayMode(std::int16_t width, std::int16_t height, std::int16_t bits,
                        bool& full_screen, std::int32_t refresh);
  void RestoreDesktopMode();
  void ReadDesktopMode();
  DisplayModeRecord FindDisplayMode(std::int16_t width, std::int16_t height, std::int16_t bits,
                                    std::int32_t refresh);
  void HideCursor();
  void RestoreCursor();

  // The display-wide mode change and the maximise of a full-screen window, on every platform.
  // Where modes belong to windows, only an enumerated mode is taken and applies when a window is
  // maximised into it; the desktop's mode takes every full-screen window back.
  std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags);
  void MaximiseForm(GlHandle form);
  // The cursor display counter: the OS's, or one kept here where the OS has none.
  int ShowCursor(bool show);

  bool FullScreen = false;
  // Full screen as a borderless window over monitor DesktopMonitor at the monitor's own mode,
  // rather than a display-mode change.
  bool DesktopFullScreen = false;
  int DesktopMonitor = 0;
  // The view the last SetProjection made, in pixels.
  int ViewWidth = 0, ViewHeight = 0;
  GlHandle RenderContext = 0;
  DesktopModeValues DesktopMode;
  std::int16_t SavedCursorCount = 0;

 private:
  bool FailBuild(const char* text);
  void Error(const char* text);
  DesktopModeValues QueryDesktopMode();

  GlPlatform& platform_;
  GlRenderer& gl_;
  // Per-window modes: the enumerated mode a maximised window takes (none: the desktop's), and
  // the forms made full screen in it.
  std::optional<std::int32_t> window_mode_;
  std::set<GlHandle> full_screen_forms_;
  int cursor_counter_ = 0;
};

// The module's one instance, over the platform's backend.
OGLUtils& ProcessOGLUtils();
