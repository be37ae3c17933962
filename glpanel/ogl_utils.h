#pragma once
// Module OGLUtils: the GL window's pixel format and rendering context, its projection and fixed
// state, the full-screen display mode and the hidden cursor, and their release.

#include <cstdint>
#include <functional>

#include "glpanel/gl_os.h"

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

struct DesktopModeValues {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bits = 0;
  std::int32_t refresh = 0;
};

class OGLUtils {
 public:
  explicit OGLUtils(GlOs& os) : os_(os) {}
  OGLUtils(const OGLUtils&) = delete;
  OGLUtils& operator=(const OGLUtils&) = delete;

  // The panel's texture-set loader, called by InitGlState.
  std::function<bool()> LoadPanelTextures;
  // False for the program whose InitGlState leaves the depth function at its default (less).
  bool SetsDepthFunction = true;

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

  bool FullScreen = false;
  GlHandle RenderContext = 0;
  DesktopModeValues DesktopMode;
  std::int16_t SavedCursorCount = 0;

 private:
  bool FailBuild(const char* text);
  void Error(const char* text);

  GlOs& os_;
};

// The module's one instance, over the platform's backend.
OGLUtils& ProcessOGLUtils();
