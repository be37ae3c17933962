#pragma once
// The panel program's life: the start question, the link open, the GL window (a new instance of
// Form1, again at every F1 rebuild), the draw loop, and Form1's key, resize, close and timer
// handlers, and where the keys of no window and the system's quit request go.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "glpanel/frame_pacer.h"
#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/ogl_utils.h"
#include "glpanel/pass_changes.h"
#include "glpanel/panel.h"

inline constexpr const char* kStartQuestionText = "Pantalla Completa?";
inline constexpr const char* kStartQuestionTitle = "Modo?";
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;

// The link calls of the startup procedure and the end (the process's link in the program).
struct PanelLinkCalls {
  std::function<void()> reset_and_open;
  std::function<void()> begin_pass;  // before each DrawPanel: the link is opened again if down
  std::function<void()> close;
  // Before each pass: what the panel's knobs turned since the last one goes to the simulator.
  std::function<void(ControlSet&)> write_controls;
};

class PanelProgram : public FormEvents {
 public:
  PanelProgram(Panel& panel, GlPlatform& platform, GlRenderer& renderer, OGLUtils& ogl,
               PanelLinkCalls link);
  ~PanelProgram() override;
  PanelProgram(const PanelProgram&) = delete;
  PanelProgram& operator=(const PanelProgram&) = delete;

  // Paces the draw loop (ZERAFIN_NO_VSYNC turns it off for benchmarks).
  FramePacer Pacer;

  // Answers the start question without asking (from the settings, or from the environment for
  // tests and demos).
  std::optional<bool> PresetFullScreen;
  // Where the program's form opens and how big (the settings'); the panel's own without them.
  std::optional<int> FormMonitor, FormX, FormY, FormWidth, FormHeight;
  // Where the last windowed GL window was when it went (for the settings to remember).
  std::optional<FormPlace> LastWindowPlace;

  // The startup procedure and main loop; returns the exit code.
  int Run();

  // The picture source: the instance of Form1 that is never shown, made on first use.
  GlHandle PictureSource();
  // Unloads a form: its unload handler releases the GL window; nothing when already unloaded.
  void UnloadForm(GlHandle form);

  std::array<bool, 256> KeyState{};
  // Keys pressed since the loop last acted on them, even when already let go: a press and its
  // release that both come in one pump (the pass before was held up by the link) still count.
  std::array<bool, 256> KeyPressed{};
  GlHandle GlWindow = 0;

  // Form1's events.
  void KeyDown(GlHandle form, int key_code) override;
  void KeyUp(GlHandle form, int key_code) override;
  void Resize(GlHandle form) override;
  void CloseRequested(GlHandle form) override;
  void Timer(GlHandle form) override;
  void QuitRequested() override;
  void Exposed(GlHandle form) override;

  // Which passes reach the screen: a pass whose frame is the one on screen is not swapped.
  PassChanges& Changes = PanelPassChanges();
  void Input(GlHandle form, const InputEvent& event) override;

 private:
  GlHandle NewForm1(bool picture_source);
  // The display's refresh rate as the system reports it (0 or 1 when it does not know).
  int DisplayRefreshHz();
  // The form a key goes to: its window's, else (no window has the keyboard focus, as without a
  // window manager) the one shown form; 0 when there is none or more than one.
  GlHandle KeyForm(GlHandle form);

  Panel& panel_;
  GlPlatform& os_;
  GlRenderer& gl_;
  OGLUtils& ogl_;
  PanelLinkCalls link_;
  Form1 form_;
  GlHandle picture_source_ = 0;
  std::set<GlHandle> loaded_;
  bool quit_requested_ = false;
};

struct WindowSettings;
// The settings' answer to the start question, kind of full screen, window place and size and
// frame rate, on the program and the framework.
void ApplyPanelSettings(const WindowSettings& settings, PanelProgram& program, OGLUtils& ogl);
