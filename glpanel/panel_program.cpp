#include "glpanel/panel_program.h"

#include <cmath>
#include <utility>
#include <vector>

#include "controls/bindings.h"
#include "settings/settings.h"

PanelProgram::PanelProgram(Panel& panel, GlPlatform& platform, GlRenderer& renderer, OGLUtils& ogl,
                           PanelLinkCalls link)
    : Pacer([&platform] { return platform.NowUs(); },
            [&platform](std::int64_t us) { platform.PauseUs(us); }),
      panel_(panel),
      os_(platform),
      gl_(renderer),
      ogl_(ogl),
      link_(std::move(link)),
      form_(panel.Form()) {
  // The hook must be in place before Run, because BuildGlWindow fails without a loader.
  ogl_.LoadPanelTextures = [this] { return panel_.LoadPanelTextures(); };
  ogl_.SetsDepthFunction = form_.sets_depth_function;
  os_.SetEventSink(this);
}

PanelProgram::~PanelProgram() {
  // The sink and the loader both point back at this object, so they are cleared before it goes.
  os_.SetEventSink(nullptr);
  ogl_.LoadPanelTextures = nullptr;
}

GlHandle PanelProgram::NewForm1(bool picture_source) {
  const GlHandle form = os_.CreateForm(form_, picture_source);
  loaded_.insert(form);
  return form;
}

GlHandle PanelProgram::PictureSource() {
  if (picture_source_ == 0) picture_source_ = NewForm1(true);
  return picture_source_;
}

void PanelProgram::UnloadForm(GlHandle form) {
  // Erasing first makes a repeated unload harmless: the second call finds nothing and returns.
  if (loaded_.erase(form) == 0) return;
  FormPlace place;
  // The place is read while the window still exists, and only for a visible windowed GL form, so a
  // full-screen position never replaces the remembered one.
  if (form != picture_source_ && !ogl_.FullScreen && os_.FormShown(form) &&
      os_.FormScreenPlace(form, place)) {
    LastWindowPlace = place;
  }
  // The context goes before the window it draws on. The picture source has none, so closing it
  // must not release the GL window's.
  if (form != picture_source_) ogl_.ReleaseGlWindow();
  os_.DestroyForm(form);
}

int PanelProgram::DisplayRefreshHz() {
  // A full-screen build has read the desktop's mode; a windowed one asks the display.
  if (ogl_.DesktopMode.refresh > 1) return ogl_.DesktopMode.refresh;
  const GlHandle info = os_.CreateDisplayInfo();
  const int hz = os_.GetDeviceCaps(info, kVRefresh);
  os_.DeleteDisplayInfo(info);
  return hz;
}

int PanelProgram::Run() {
  quit_requested_ = false;
  if (FormMonitor) form_.monitor = *FormMonitor;
  if (FormX) form_.x = *FormX;
  if (FormY) form_.y = *FormY;
  if (FormWidth) form_.client_width_px = *FormWidth;
  if (FormHeight) form_.client_height_px = *FormHeight;
  bool full_screen;
  if (PresetFullScreen) {
    full_screen = *PresetFullScreen;
  } else {
    full_screen = os_.ShowMessage(kStartQuestionText, kStartQuestionTitle, MessageIcon::Question,
                                  MessageButtons::YesNo) == MessageAnswer::Yes;
  }
  ogl_.FullScreen = full_screen;
  // Asked to end while the question was up (a terminate signal): no window at all.
  if (quit_requested_) return 0;
  // Whether the link opened is not examined: the panel's reads fail quietly without it.
  if (link_.reset_and_open) link_.reset_and_open();

  int exit_code = 0;
  GlWindow = NewForm1(false);
  if (!ogl_.BuildGlWindow(GlWindow, 800, 600, 16, ogl_.FullScreen)) {
    // A build given up because the program was asked to end is no failure.
    exit_code = quit_requested_ ? 0 : kFailureExitCode;
  } else {
    Changes.RedrawNext(true);
    Pacer.SetRefreshHz(DisplayRefreshHz());
    for (;;) {
      // A quit request that came before the window was shown (in a box of its build).
      if (quit_requested_) {
        UnloadForm(GlWindow);
        break;
      }
      if (link_.write_controls && panel_.Controls()) {
        // A notch that came while the loop waited for this frame goes out now, and this pass's
        // reads show it: the new value is on screen with the next frame.
        os_.PumpEvents();
        if (!loaded_.contains(GlWindow) || !os_.FormShown(GlWindow)) break;
        link_.write_controls(*panel_.Controls());
      }
      if (link_.begin_pass) link_.begin_pass();
      const bool drawn = panel_.DrawPanel();
      if (drawn && !KeyState[kKeyEscape] && !KeyPressed[kKeyEscape]) {
        // A frame the same as the one on screen is neither drawn nor swapped.
        if (!Changes.TakeSkipped()) {
          gl_.SwapBuffers(os_.DeviceContext(GlWindow));
          os_.FrameShown(GlWindow, !panel_.NoData());
        }
        os_.PumpEvents();
        // No faster than the display shows frames, and slowly where nobody sees them.
        if (loaded_.contains(GlWindow)) Pacer.FrameDone(os_.FormMinimised(GlWindow));
      } else {
        KeyPressed[kKeyEscape] = false;
        UnloadForm(GlWindow);
      }
      if (KeyState[kKeyF1] || KeyPressed[kKeyF1]) {
        KeyState[kKeyF1] = false;
        KeyPressed[kKeyF1] = false;
        UnloadForm(GlWindow);
        GlWindow = NewForm1(false);
        ogl_.FullScreen = !ogl_.FullScreen;
        if (!ogl_.BuildGlWindow(GlWindow, 640, 480, 16, ogl_.FullScreen)) {
          UnloadForm(GlWindow);
          exit_code = quit_requested_ ? 0 : kFailureExitCode;
        } else {
          Changes.RedrawNext(true);
          Pacer.SetRefreshHz(DisplayRefreshHz());
        }
      }
      if (!loaded_.contains(GlWindow) || !os_.FormShown(GlWindow)) break;
    }
  }
  GlWindow = 0;
  if (link_.close) link_.close();
  return exit_code;
}

GlHandle PanelProgram::KeyForm(GlHandle form) {
  if (form != 0) return form;
  // A key without a form goes to the only shown form. With two shown the target is ambiguous, so 0
  // is returned and the key is dropped.
  GlHandle shown = 0;
  for (GlHandle loaded : loaded_) {
    if (!os_.FormShown(loaded)) continue;
    if (shown != 0) return 0;
    shown = loaded;
  }
  return shown;
}

void PanelProgram::KeyDown(GlHandle form, int key_code) {
  if (KeyForm(form) == 0) return;
  // Codes outside the table do not come from the keyboard; they are ignored.
  if (key_code >= 0 && key_code < static_cast<int>(KeyState.size())) {
    KeyState[key_code] = true;
    KeyPressed[key_code] = true;
  }
  if (InputRouter* inputs = panel_.Inputs()) {
    InputEvent key;
    key.kind = InputKind::KeyDown;
    key.code = key_code;
    key.shift = KeyState[16];
    inputs->Handle(key);
  }
}

void PanelProgram::KeyUp(GlHandle form, int key_code) {
  if (KeyForm(form) == 0) return;
  if (key_code >= 0 && key_code < static_cast<int>(KeyState.size())) KeyState[key_code] = false;
}

void PanelProgram::Input(GlHandle form, const InputEvent& event) {
  InputRouter* inputs = panel_.Inputs();
  if (inputs == nullptr) return;
  InputEvent in = event;
  if (form != 0) {
    if (form != GlWindow) return;
    // View units: -1 at the top and left, 1 at the bottom; x to the same scale.
    const double w = os_.ClientWidth(form), h = os_.ClientHeight(form);
    if (w <= 0 || h <= 0) return;
    in.x = (2 * event.x - w) / h;
    in.y = 2 * event.y / h - 1;
  }
  inputs->Handle(in);
}

void PanelProgram::Resize(GlHandle form) {
  // A resize while the window is maximised during its build comes before it has a context.
  if (form != GlWindow || ogl_.RenderContext == 0) return;
  ogl_.SetProjection(static_cast<std::int32_t>(std::nearbyint(os_.ClientWidth(form))),
                     static_cast<std::int32_t>(std::nearbyint(os_.ClientHeight(form))));
  Changes.RedrawNext();
}

void PanelProgram::Exposed(GlHandle form) {
  if (form == GlWindow) Changes.RedrawNext();
}

void PanelProgram::CloseRequested(GlHandle form) { UnloadForm(form); }

void PanelProgram::Timer(GlHandle form) {
  if (loaded_.contains(form)) panel_.Timer1Tick();
}

// Every shown form closes as if its close box were pressed.
void PanelProgram::QuitRequested() {
  quit_requested_ = true;
  std::vector<GlHandle> shown;
  for (GlHandle form : loaded_) {
    if (os_.FormShown(form)) shown.push_back(form);
  }
  for (GlHandle form : shown) {
    if (loaded_.contains(form)) CloseRequested(form);
  }
}

void ApplyPanelSettings(const WindowSettings& settings, PanelProgram& program, OGLUtils& ogl) {
  switch (settings.fullscreen) {
    case FullScreenSetting::Ask:
      // The preset stays empty, which makes Run ask the user.
      break;
    case FullScreenSetting::Yes:
    case FullScreenSetting::No:
      program.PresetFullScreen = settings.fullscreen == FullScreenSetting::Yes;
      break;
    case FullScreenSetting::Desktop:
      program.PresetFullScreen = true;
      break;
  }
  ogl.DesktopFullScreen = settings.fullscreen == FullScreenSetting::Desktop;
  ogl.DesktopMonitor = settings.monitor;
  // Monitor 0 leaves the panel's own choice in force.
  if (settings.monitor != 0) program.FormMonitor = settings.monitor;
  program.FormX = settings.x;
  program.FormY = settings.y;
  program.FormWidth = settings.width;
  program.FormHeight = settings.height;
  // A missing, zero or negative limit leaves the pacer as it was.
  if (settings.max_fps && *settings.max_fps > 0) program.Pacer.SetMaxFps(*settings.max_fps);
}
