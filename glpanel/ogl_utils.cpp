#include "glpanel/ogl_utils.h"

#include <cmath>

namespace {
// A real cursor counter moves by one per call; the bound only keeps a broken one from hanging
// the program.
constexpr int kMaxCursorSteps = 1 << 17;

std::int32_t RoundToInt(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }
}  // namespace

PixelFormatRequest GlWindowPixelFormat(std::uint8_t bits) {
  PixelFormatRequest request;
  request.nSize = 40;
  request.nVersion = 1;
  request.dwFlags = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
  request.iPixelType = kPfdTypeRgba;
  request.cColorBits = bits;
  request.cDepthBits = 16;
  request.iLayerType = kPfdMainPlane;
  return request;
}

void OGLUtils::Error(const char* text) {
  os_.ShowMessage(text, kErrorTitle, MessageIcon::Exclamation, MessageButtons::Ok);
}

// Every failed step releases what the build acquired before the user reads why.
bool OGLUtils::FailBuild(const char* text) {
  ReleaseGlWindow();
  Error(text);
  return false;
}

bool OGLUtils::BuildGlWindow(GlHandle window, std::int16_t width, std::int16_t height,
                             std::int16_t bits, bool& full_screen) {
  if (full_screen) {
    EnterDisplayMode(width, height, bits, full_screen, -1);
    if (full_screen) {
      HideCursor();
      os_.MaximiseForm(window);
    }
  }
  const PixelFormatRequest request = GlWindowPixelFormat(static_cast<std::uint8_t>(bits));
  const GlHandle dc = os_.DeviceContext(window);
  const int format = os_.ChoosePixelFormat(dc, request);
  if (format == 0) return FailBuild(kNoPixelFormatText);
  if (!os_.SetPixelFormat(dc, format, request)) return FailBuild(kSetPixelFormatText);
  RenderContext = os_.CreateContext(dc);
  if (RenderContext == 0) return FailBuild(kCreateContextText);
  if (!os_.MakeCurrent(dc, RenderContext)) return FailBuild(kActivateContextText);
  os_.ShowForm(window);
  os_.SetForegroundWindow(os_.WindowHandle(window));
  os_.FocusForm(window);
  SetProjection(RoundToInt(os_.ClientWidth(window)), RoundToInt(os_.ClientHeight(window)));
  if (!InitGlState()) return FailBuild(kInitFailedText);
  return true;
}

void OGLUtils::ReleaseGlWindow() {
  if (FullScreen) {
    RestoreDesktopMode();
    RestoreCursor();
  }
  if (RenderContext != 0) {
    if (!os_.MakeCurrent(0, 0)) {
      os_.ShowMessage(kReleaseCurrentText, kShutdownTitle, MessageIcon::Information,
                      MessageButtons::Ok);
    }
    if (!os_.DeleteContext(RenderContext)) {
      os_.ShowMessage(kDeleteContextText, kShutdownTitle, MessageIcon::Information,
                      MessageButtons::Ok);
    }
    RenderContext = 0;
  }
}

void OGLUtils::SetProjection(std::int32_t width, std::int32_t height) {
  if (height == 0) height = 1;
  os_.Viewport(0, 0, width, height);
  os_.MatrixMode(GlMatrix::Projection);
  os_.LoadIdentity();
  os_.Perspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
  os_.MatrixMode(GlMatrix::ModelView);
  os_.LoadIdentity();
}

bool OGLUtils::InitGlState() {
  if (!LoadPanelTextures || !LoadPanelTextures()) return false;
  os_.Enable(GlCap::Texture2D);
  os_.ShadeModelSmooth();
  os_.ClearColor(0, 0, 0, 0);
  os_.ClearDepth(1.0);
  os_.Enable(GlCap::DepthTest);
  os_.BlendFuncSrcAlphaOne();
  os_.Enable(GlCap::Blend);
  if (SetsDepthFunction) os_.DepthFuncLequal();
  os_.HintPerspectiveNicest();
  return true;
}

void OGLUtils::EnterDisplayMode(std::int16_t width, std::int16_t height, std::int16_t bits,
                                bool& full_screen, std::int32_t refresh) {
  ReadDesktopMode();
  // The search only supplies a filled-in record to start from.
  DisplayModeRecord mode = FindDisplayMode(width, height, bits, refresh);
  mode.dmPelsWidth = static_cast<std::uint32_t>(width);
  mode.dmPelsHeight = static_cast<std::uint32_t>(height);
  mode.dmBitsPerPel = static_cast<std::uint32_t>(bits);
  mode.dmFields = kModeFields;
  if (refresh != -1) {
    mode.dmDisplayFrequency = static_cast<std::uint32_t>(refresh);
    mode.dmFields = kModeFieldsWithRefresh;
  }
  if (os_.ChangeDisplayMode(mode, kCdsFullScreen) == kDispChangeSuccessful) return;
  if (os_.ShowMessage(kModeRefusedText, kModeTitle, MessageIcon::Exclamation,
                      MessageButtons::YesNo) == MessageAnswer::Yes) {
    full_screen = false;
    return;
  }
  os_.ShowMessage(kWillCloseText, kErrorTitle, MessageIcon::Critical, MessageButtons::Ok);
  os_.EndProgram(kFailureExitCode);
}

void OGLUtils::RestoreDesktopMode() {
  DisplayModeRecord mode = FindDisplayMode(
      static_cast<std::int16_t>(DesktopMode.width), static_cast<std::int16_t>(DesktopMode.height),
      static_cast<std::int16_t>(DesktopMode.bits), DesktopMode.refresh);
  // No enumerated mode matches the desktop: ask for the desktop's own values rather than
  // whatever mode the search ended on.
  if (static_cast<std::int32_t>(mode.dmPelsWidth) != DesktopMode.width ||
      static_cast<std::int32_t>(mode.dmPelsHeight) != DesktopMode.height ||
      static_cast<std::int32_t>(mode.dmBitsPerPel) != DesktopMode.bits) {
    mode.dmPelsWidth = static_cast<std::uint32_t>(DesktopMode.width);
    mode.dmPelsHeight = static_cast<std::uint32_t>(DesktopMode.height);
    mode.dmBitsPerPel = static_cast<std::uint32_t>(DesktopMode.bits);
    mode.dmDisplayFrequency = static_cast<std::uint32_t>(DesktopMode.refresh);
  }
  mode.dmFields = DesktopMode.refresh != -1 ? kModeFieldsWithRefresh : kModeFields;
  if (os_.ChangeDisplayMode(mode, kCdsFullScreen) != kDispChangeSuccessful) {
    os_.ShowMessage(kRestoreFailedText, kModeTitle, MessageIcon::None, MessageButtons::Ok);
  }
}

void OGLUtils::ReadDesktopMode() {
  const GlHandle info = os_.CreateDisplayInfo();
  DesktopMode.width = os_.GetDeviceCaps(info, kHorzRes);
  DesktopMode.height = os_.GetDeviceCaps(info, kVertRes);
  DesktopMode.bits = os_.GetDeviceCaps(info, kBitsPixel);
  DesktopMode.refresh = os_.GetDeviceCaps(info, kVRefresh);
  os_.DeleteDisplayInfo(info);
}

DisplayModeRecord OGLUtils::FindDisplayMode(std::int16_t width, std::int16_t height,
                                            std::int16_t bits, std::int32_t refresh) {
  DisplayModeRecord mode;
  std::int32_t index = 0;
  for (;;) {
    const bool found = os_.EnumDisplayMode(index, mode);
    // The widths are compared as the signed values the caller passed.
    if (static_cast<std::int32_t>(mode.dmPelsWidth) == width &&
        static_cast<std::int32_t>(mode.dmPelsHeight) == height &&
        static_cast<std::int32_t>(mode.dmBitsPerPel) == bits &&
        (static_cast<std::int32_t>(mode.dmDisplayFrequency) == refresh || refresh == -1)) {
      return mode;
    }
    ++index;
    if (!found) return mode;
  }
}

void OGLUtils::HideCursor() {
  SavedCursorCount = static_cast<std::int16_t>(os_.ShowCursor(false) + 1);
  for (int i = 0; i < kMaxCursorSteps && os_.ShowCursor(false) >= -1; ++i) {
  }
  for (int i = 0; i < kMaxCursorSteps && os_.ShowCursor(true) <= -1; ++i) {
  }
  os_.ShowCursor(false);
}

void OGLUtils::RestoreCursor() {
  for (int i = 0; i < kMaxCursorSteps && os_.ShowCursor(false) >= SavedCursorCount; ++i) {
  }
  for (int i = 0; i < kMaxCursorSteps && os_.ShowCursor(true) <= SavedCursorCount; ++i) {
  }
}
