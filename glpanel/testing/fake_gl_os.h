#pragma once
// A small working display, window and GL layer for tests: forms with a shown and full-screen
// state, a mode list with a current mode, a cursor counter, the GL state of each rendering
// context, scripted failures and message-box answers, and a log of every call in order. Its
// traits are Windows' unless a test sets others (per-window modes, no cursor counter, line-feed
// boxes), so both kinds of platform can be played.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "glpanel/gl_platform.h"
#include "glpanel/gl_renderer.h"
#include "glpanel/ogl_utils.h"

// Thrown by EndProgram so a test can see the program end at once.
struct FakeProgramEnded {
  int exit_code;
};

struct FakeMessage {
  std::string text;
  std::string title;
  MessageIcon icon;
  MessageButtons buttons;
};

// The state calls leave in a rendering context. Unset values are the ones never set.
struct FakeGlState {
  struct Matrix {
    bool identity = false;                            // loaded since the context was made
    std::vector<std::array<double, 4>> perspectives;  // multiplied on since the last identity
  };
  std::array<int, 4> viewport{};
  GlMatrix matrix_mode = GlMatrix::ModelView;
  Matrix projection, model_view;
  std::set<GlCap> enabled;
  bool smooth_shading = false;
  std::optional<std::array<float, 4>> clear_colour;
  std::optional<double> clear_depth;
  bool blend_src_alpha_one = false;
  bool depth_less_equal = false;  // false: OpenGL's default, less
  bool perspective_nicest = false;
  std::optional<int> swap_interval;
  bool deleted = false;
};

class FakeGlOs : public GlPlatform, public GlRenderer {
 public:
  GlPlatformTraits traits;
  // Scripted outcomes.
  int choose_result = 7;
  bool set_format_ok = true;
  bool create_context_ok = true;
  bool make_current_ok = true;
  bool release_current_ok = true;
  bool delete_context_ok = true;
  bool swap_ok = true;
  bool refuse_mode_changes = false;
  double client_width = 320, client_height = 213;
  // Answers to Yes/No boxes, in order; Yes when none is left.
  std::deque<MessageAnswer> answers;
  // Runs while a box is up (the events a box delivers, such as a quit request).
  std::function<void()> during_box;
  // Runs inside the n-th PumpEvents call (0-based), to deliver events through Sink().
  std::function<void(int pump_index)> on_pump;

  // The display: the enumerated modes and the desktop's capabilities.
  std::vector<DisplayModeRecord> modes;
  bool first_enum_fails = false;
  DesktopModeValues desktop{1024, 768, 32, 60};
  DisplayModeRecord current_mode{};  // the mode last applied
  int cursor_counter = 0;
  bool cursor_shown = true;  // on platforms without a counter

  std::vector<std::string> log;
  std::vector<FakeMessage> messages;
  std::vector<DisplayModeRecord> changes;  // every ChangeDisplayMode record
  int pumps = 0, swaps = 0;
  // The frame clock (virtual: PauseUs moves it on) and the forms shown minimised.
  std::int64_t now_us = 0;
  std::int64_t paused_us = 0;
  std::set<GlHandle> minimised;
  GlHandle current_context = 0;
  std::map<GlHandle, FakeGlState> contexts;
  int calls_without_context = 0;  // state calls made with no context current

  struct Form {
    Form1 form;
    bool picture_source = false;
    bool shown = false;
    bool maximised = false;
    bool destroyed = false;
    bool pixel_format_set = false;
    std::optional<std::int32_t> full_screen_mode;  // the enumerated mode it is full screen in
    bool fills_display = false;
    std::optional<int> covers_monitor;  // borderless over that monitor
  };
  std::map<GlHandle, Form> forms;
  std::vector<GlHandle> form_order;

  FormEvents* Sink() const { return sink_; }
  // How many times `entry` appears in the log.
  int Count(const std::string& entry) const;
  // The log from the first entry that starts with `prefix`.
  std::vector<std::string> LogFrom(const std::string& prefix) const;
  // The state of the current context (calls_without_context counts the calls that had none).
  FakeGlState& Current();

  GlPlatformTraits Traits() const override { return traits; }
  void SetEventSink(FormEvents* events) override { sink_ = events; }
  GlHandle CreateForm(const Form1& form, bool picture_source) override;
  void DestroyForm(GlHandle form) override;
  bool FormShown(GlHandle form) override;
  GlHandle DeviceContext(GlHandle form) override { return form + 1000; }
  GlHandle WindowHandle(GlHandle form) override { return form + 2000; }
  void ShowForm(GlHandle form) override;
  void MaximiseForm(GlHandle form) override;
  void FocusForm(GlHandle form) override;
  double ClientWidth(GlHandle) override { return client_width; }
  double ClientHeight(GlHandle) override { return client_height; }
  void SetForegroundWindow(GlHandle window) override;
  void PumpEvents() override;
  bool FormMinimised(GlHandle form) override { return minimised.count(form) != 0; }
  std::int64_t NowUs() override { return now_us; }
  void PauseUs(std::int64_t us) override {
    now_us += us;
    paused_us += us;
  }
  void EnterFullScreen(GlHandle form, std::int32_t mode_index) override;
  void LeaveFullScreen(GlHandle form) override;
  void FillDisplay(GlHandle form) override;
  void CoverMonitor(GlHandle form, int monitor) override;
  int MonitorCount() override { return monitor_count; }
  int monitor_count = 1;
  // Where the form was made to open (monitor 0 and 0, 0 unless the form said), at its size.
  bool FormScreenPlace(GlHandle form, FormPlace& place) override;

  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override;
  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& request) override;
  GlHandle CreateContext(GlHandle dc) override;
  bool MakeCurrent(GlHandle dc, GlHandle context) override;
  bool DeleteContext(GlHandle context) override;
  bool SwapBuffers(GlHandle dc) override;
  void SetSwapInterval(int interval) override;

  GlHandle CreateDisplayInfo() override;
  std::int32_t GetDeviceCaps(GlHandle info, int index) override;
  void DeleteDisplayInfo(GlHandle info) override;
  bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) override;
  std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) override;
  int ShowCursor(bool show) override;
  void SetCursorShown(bool shown) override;
  MessageAnswer ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon,
                               MessageButtons buttons) override;
  [[noreturn]] void EndProgram(int exit_code) override;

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

 private:
  FakeGlState::Matrix& CurrentMatrix();

  FormEvents* sink_ = nullptr;
  FakeGlState without_context_;
  GlHandle next_form_ = 1;
  GlHandle next_context_ = 501;
};
