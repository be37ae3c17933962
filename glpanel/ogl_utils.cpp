/*
 * Builds and releases the GL window of a form: display mode, cursor, pixel format, rendering
 * context, projection and starting GL state. BuildGlWindow takes the steps in that order, and a
 * failing GL step goes through FailBuild to ReleaseGlWindow. The release works from shared
 * members: FullScreen, DesktopFullScreen, RenderContext, the desktop mode read before the change
 * and the saved cursor count. Where modes belong to windows, ChangeDisplayMode just remembers the
 * chosen mode and MaximiseForm applies it, so the mode has to be chosen first.
 */
#include "glpanel/ogl_utils.h"

#include <cmath>
#include <vector>

namespace {
// A real cursor counter moves by one per call; the bound only keeps a broken one from hanging
// the program.
constexpr int kMaxCursorSteps = 1 << 17;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int32_t RoundToInt(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// An enumerated mode against a requested record; the rate counts only when the record names it.
bool SameMode(const DisplayModeRecord& offered, const DisplayModeRecord& requested) {
  if (offered.dmPelsWidth != requested.dmPelsWidth ||
      offered.dmPelsHeight != requested.dmPelsHeight ||
      offered.dmBitsPerPel != requested.dmBitsPerPel) {
    return false;
  }
  // Without the frequency bit in dmFields, a 60 Hz and a 75 Hz offer of the requested size and
  // depth both match.
  return !(requested.dmFields & kDmDisplayFrequency) ||
         offered.dmDisplayFrequency == requested.dmDisplayFrequency;
}
}  // namespace

// Presence alone counts: an empty string also turns the wait for vertical sync off.
int SwapIntervalFor(const char* no_vsync) { return no_vsync != nullptr ? 0 : 1; }

PixelFormatRequest GlWindowPixelFormat(std::uint8_t bits) {
  PixelFormatRequest request;
  // Win32 expects the structure's own size, 40 bytes, and version 1 here.
  request.nSize = 40;
  request.nVersion = 1;
  request.dwFlags = kPfdDrawToWindow | kPfdSupportOpenGl | kPfdDoubleBuffer;
  request.iPixelType = kPfdTypeRgba;
  request.cColorBits = bits;
  request.cDepthBits = 16;
  request.cStencilBits = kGlStencilBits;
  request.iLayerType = kPfdMainPlane;
  return request;
}

void OGLUtils::Error(const char* text) {
  platform_.ShowMessage(text, kErrorTitle, MessageIcon::Exclamation, MessageButtons::Ok);
}

// Every failed step releases what the build acquired before the user reads why.
bool OGLUtils::FailBuild(const char* text) {
  ReleaseGlWindow();
  Error(text);
  return false;
}

bool OGLUtils::BuildGlWindow(GlHandle window, std::int16_t width, std::int16_t height,
                             std::int16_t bits, bool& full_screen) {
  if (full_screen && DesktopFullScreen) {
    // The monitor keeps its mode: the window covers it.
    HideCursor();
    platform_.CoverMonitor(window, DesktopMonitor);
  } else if (full_screen) {
    EnterDisplayMode(width, height, bits, full_screen, -1);
    // EnterDisplayMode clears full_screen when the mode is refused and the user accepts a window.
    // The build then carries on windowed, with the cursor and the form's size left alone.
    if (full_screen) {
      HideCursor();
      MaximiseForm(window);
    }
  }
  const PixelFormatRequest request = GlWindowPixelFormat(static_cast<std::uint8_t>(bits));
  const GlHandle dc = platform_.DeviceContext(window);
  const int format = gl_.ChoosePixelFormat(dc, request);
  if (format == 0) return FailBuild(kNoPixelFormatText);
  // On Windows a rendering context can be created only on a device context whose pixel format is
  // already set, so this comes before CreateContext.
  if (!gl_.SetPixelFormat(dc, format, request)) return FailBuild(kSetPixelFormatText);
  RenderContext = gl_.CreateContext(dc);
  if (RenderContext == 0) return FailBuild(kCreateContextText);
  if (!gl_.MakeCurrent(dc, RenderContext)) return FailBuild(kActivateContextText);
  // The interval applies to the current context, so it has to follow MakeCurrent.
  gl_.SetSwapInterval(SwapInterval);
  platform_.ShowForm(window);
  platform_.SetForegroundWindow(platform_.WindowHandle(window));
  platform_.FocusForm(window);
  // The size is read once the form is shown, so the viewport fits the client area the window
  // really got, not the requested width and height.
  SetProjection(RoundToInt(platform_.ClientWidth(window)),
                RoundToInt(platform_.ClientHeight(window)));
  if (!InitGlState()) return FailBuild(kInitFailedText);
  return true;
}

void OGLUtils::ReleaseGlWindow() {
  if (FullScreen) {
    // Covering a monitor changed no display mode, so that case has just the cursor to put back.
    if (!DesktopFullScreen) RestoreDesktopMode();
    RestoreCursor();
  }
  if (RenderContext != 0) {
    // The context is released from the thread before it is deleted. A failure in either step is
    // reported, but the teardown goes on.
    if (!gl_.MakeCurrent(0, 0)) {
      platform_.ShowMessage(kReleaseCurrentText, kShutdownTitle, MessageIcon::Information,
                            MessageButtons::Ok);
    }
    if (!gl_.DeleteContext(RenderContext)) {
      platform_.ShowMessage(kDeleteContextText, kShutdownTitle, MessageIcon::Information,
                            MessageButtons::Ok);
    }
    // Zero marks that there is no context, so a later release skips this block.
    RenderContext = 0;
  }
}

void OGLUtils::SetProjection(std::int32_t width, std::int32_t height) {
  // A client area can be zero high; 1 keeps the aspect ratio below from dividing by zero.
  if (height == 0) height = 1;
  ViewWidth = width;
  ViewHeight = height;
  gl_.Viewport(0, 0, width, height);
  gl_.MatrixMode(GlMatrix::Projection);
  gl_.LoadIdentity();
  gl_.Perspective(45.0, static_cast<double>(width) / static_cast<double>(height), 0.1, 100.0);
  // Leaves the model-view matrix selected and at identity, so later translations and turns do not
  // land in the projection.
  gl_.MatrixMode(GlMatrix::ModelView);
  gl_.LoadIdentity();
}

bool OGLUtils::InitGlState() {
  // Textures come first: without a loader, or when it fails, the build ends before any of the
  // state below is set.
  if (!LoadPanelTextures || !LoadPanelTextures()) return false;
  gl_.Enable(GlCap::Texture2D);
  gl_.ShadeModelSmooth();
  gl_.ClearColor(0, 0, 0, 0);
  gl_.ClearDepth(1.0);
  gl_.Enable(GlCap::DepthTest);
  // Source alpha and one, with blending and the depth test on, is the starting state that
  // LayerGlState's defaults describe.
  gl_.BlendFuncSrcAlphaOne();
  gl_.Enable(GlCap::Blend);
  // With GL's default test, less, a fragment at the same depth as one already drawn is dropped;
  // this one lets it through.
  if (SetsDepthFunction) gl_.DepthFuncLequal();
  gl_.HintPerspectiveNicest();
  return true;
}

void OGLUtils::EnterDisplayMode(std::int16_t width, std::int16_t height, std::int16_t bits,
                                bool& full_screen, std::int32_t refresh) {
  // Must come before the change, or RestoreDesktopMode would later return to the full-screen mode
  // instead of the desktop's.
  ReadDesktopMode();
  // The search only supplies a filled-in record to start from.
  DisplayModeRecord mode = FindDisplayMode(width, height, bits, refresh);
  mode.dmPelsWidth = static_cast<std::uint32_t>(width);
  mode.dmPelsHeight = static_cast<std::uint32_t>(height);
  mode.dmBitsPerPel = static_cast<std::uint32_t>(bits);
  mode.dmFields = kModeFields;
  // A refresh of -1 means no wish: the frequency bit stays out of dmFields, so the rate left in
  // the record by the search is not requested.
  if (refresh != -1) {
    mode.dmDisplayFrequency = static_cast<std::uint32_t>(refresh);
    mode.dmFields = kModeFieldsWithRefresh;
  }
  if (ChangeDisplayMode(mode, kCdsFullScreen) == kDispChangeSuccessful) return;
  // Yes continues in a window; any other answer ends the process below, so the function does not
  // return from there.
  if (platform_.ShowMessage(kModeRefusedText, kModeTitle, MessageIcon::Exclamation,
                            MessageButtons::YesNo) == MessageAnswer::Yes) {
    full_screen = false;
    return;
  }
  platform_.ShowMessage(kWillCloseText, kErrorTitle, MessageIcon::Critical, MessageButtons::Ok);
  platform_.EndProgram(kFailureExitCode);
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
  // With per-window modes, a match with the desktop's mode takes the full-screen forms back to
  // windows.
  if (ChangeDisplayMode(mode, kCdsFullScreen) != kDispChangeSuccessful) {
    platform_.ShowMessage(kRestoreFailedText, kModeTitle, MessageIcon::None, MessageButtons::Ok);
  }
}

void OGLUtils::ReadDesktopMode() { DesktopMode = QueryDesktopMode(); }

DesktopModeValues OGLUtils::QueryDesktopMode() {
  const GlHandle info = platform_.CreateDisplayInfo();
  DesktopModeValues values;
  values.width = platform_.GetDeviceCaps(info, kHorzRes);
  values.height = platform_.GetDeviceCaps(info, kVertRes);
  values.bits = platform_.GetDeviceCaps(info, kBitsPixel);
  values.refresh = platform_.GetDeviceCaps(info, kVRefresh);
  platform_.DeleteDisplayInfo(info);
  return values;
}

// Tries modes from index 0 until one matches; a refresh of -1 accepts any rate. A miss is not
// reported: the record comes back as the last call left it. EnterDisplayMode therefore overwrites
// its size and depth, and RestoreDesktopMode checks them.
DisplayModeRecord OGLUtils::FindDisplayMode(std::int16_t width, std::int16_t height,
                                            std::int16_t bits, std::int32_t refresh) {
  DisplayModeRecord mode;
  std::int32_t index = 0;
  for (;;) {
    const bool found = platform_.EnumDisplayMode(index, mode);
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
  // The call has already lowered the counter by one, so adding 1 recovers the value from before
  // it.
  SavedCursorCount = static_cast<std::int16_t>(ShowCursor(false) + 1);
  // Goes down to -2, then up to 0, then one step to -1, so the cursor ends hidden by exactly one
  // count wherever it began. From 3 the calls return 2 (saving 3), 1, 0, -1, -2, then -1, 0, and
  // finally -1.
  for (int i = 0; i < kMaxCursorSteps && ShowCursor(false) >= -1; ++i) {
  }
  for (int i = 0; i < kMaxCursorSteps && ShowCursor(true) <= -1; ++i) {
  }
  ShowCursor(false);
}

void OGLUtils::RestoreCursor() {
  // Drops below the saved count first, so the second loop climbs towards it from below whatever
  // the counter was.
  for (int i = 0; i < kMaxCursorSteps && ShowCursor(false) >= SavedCursorCount; ++i) {
  }
  for (int i = 0; i < kMaxCursorSteps && ShowCursor(true) <= SavedCursorCount; ++i) {
  }
}

int OGLUtils::ShowCursor(bool show) {
  if (platform_.Traits().cursor_counter) return platform_.ShowCursor(show);
  cursor_counter_ += show ? 1 : -1;
  // Follows the Windows rule that the cursor shows while the counter is 0 or more, so the loops
  // above work the same on both kinds of platform.
  platform_.SetCursorShown(cursor_counter_ >= 0);
  return cursor_counter_;
}

std::int32_t OGLUtils::ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) {
  if (!platform_.Traits().per_window_modes) return platform_.ChangeDisplayMode(record, flags);
  // Such a platform reports success for a full-screen mode it cannot set, so only an
  // enumerated mode is taken.
  DisplayModeRecord offered;
  for (std::int32_t index = 0; platform_.EnumDisplayMode(index, offered); ++index) {
    if (!SameMode(offered, record)) continue;
    const DesktopModeValues desktop = QueryDesktopMode();
    // The refresh rate is left out: a mode with the desktop's size and depth counts as the desktop
    // at any rate.
    const bool is_desktop = static_cast<std::int32_t>(offered.dmPelsWidth) == desktop.width &&
                            static_cast<std::int32_t>(offered.dmPelsHeight) == desktop.height &&
                            static_cast<std::int32_t>(offered.dmBitsPerPel) == desktop.bits;
    if (is_desktop) {
      window_mode_.reset();
      // Looping over a copy, with the set already emptied, keeps the loop valid even if the set
      // changes during LeaveFullScreen.
      const std::vector<GlHandle> forms(full_screen_forms_.begin(), full_screen_forms_.end());
      full_screen_forms_.clear();
      for (GlHandle form : forms) platform_.LeaveFullScreen(form);
    } else {
      // Nothing changes on screen yet; MaximiseForm passes this index to EnterFullScreen.
      window_mode_ = index;
    }
    return kDispChangeSuccessful;
  }
  // No enumerated mode fits. EnterDisplayMode answers this by offering the user a window.
  return kDispChangeBadMode;
}

void OGLUtils::MaximiseForm(GlHandle form) {
  if (!platform_.Traits().per_window_modes) {
    platform_.MaximiseForm(form);
  } else if (window_mode_) {
    platform_.EnterFullScreen(form, *window_mode_);
    // Remembered so that a return to the desktop's mode can take this form out of full screen.
    full_screen_forms_.insert(form);
  } else {
    // The display is already in the mode: fill it (maximising may need a window manager).
    platform_.FillDisplay(form);
  }
}
