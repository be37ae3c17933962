#pragma once
// A small working display, window and GL layer for tests: forms with a shown state, a mode list
// with a current mode, a cursor counter, scripted failures and message-box answers, and a log of
// every call in order.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "glpanel/gl_os.h"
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

class FakeGlOs : public GlOs {
 public:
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
  // Runs inside the n-th PumpEvents call (0-based), to deliver events through Sink().
  std::function<void(int pump_index)> on_pump;

  // The display: the enumerated modes and the desktop's capabilities.
  std::vector<DisplayModeRecord> modes;
  bool first_enum_fails = false;
  DesktopModeValues desktop{1024, 768, 32, 60};
  DisplayModeRecord current_mode{};  // the mode last applied
  int cursor_counter = 0;

  std::vector<std::string> log;
  std::vector<FakeMessage> messages;
  std::vector<DisplayModeRecord> changes;  // every ChangeDisplayMode record
  int pumps = 0, swaps = 0;
  GlHandle current_context = 0;

  struct Form {
    Form1 form;
    bool picture_source = false;
    bool shown = false;
    bool maximised = false;
    bool destroyed = false;
    bool pixel_format_set = false;
  };
  std::map<GlHandle, Form> forms;
  std::vector<GlHandle> form_order;

  FormEvents* Sink() const { return sink_; }
  // How many times `entry` appears in the log.
  int Count(const std::string& entry) const;
  // The log from the first entry that starts with `prefix`.
  std::vector<std::string> LogFrom(const std::string& prefix) const;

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

  int ChoosePixelFormat(GlHandle dc, const PixelFormatRequest& request) override;
  bool SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest& request) override;
  GlHandle CreateContext(GlHandle dc) override;
  bool MakeCurrent(GlHandle dc, GlHandle context) override;
  bool DeleteContext(GlHandle context) override;
  bool SwapBuffers(GlHandle dc) override;

  GlHandle CreateDisplayInfo() override;
  std::int32_t GetDeviceCaps(GlHandle info, int index) override;
  void DeleteDisplayInfo(GlHandle info) override;
  bool EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) override;
  std::int32_t ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) override;
  int ShowCursor(bool show) override;
  MessageAnswer ShowMessage(const std::string& text, const std::string& title, MessageIcon icon,
                            MessageButtons buttons) override;
  [[noreturn]] void EndProgram(int exit_code) override;

  void Viewport(int x, int y, int width, int height) override;
  void MatrixMode(GlMatrix matrix) override;
  void LoadIdentity() override { log.push_back("LoadIdentity"); }
  void Perspective(double fovy, double aspect, double z_near, double z_far) override;
  void Enable(GlCap cap) override;
  void ShadeModelSmooth() override { log.push_back("ShadeModel(SMOOTH)"); }
  void ClearColor(float r, float g, float b, float a) override;
  void ClearDepth(double depth) override;
  void BlendFuncSrcAlphaOne() override { log.push_back("BlendFunc(SRC_ALPHA,ONE)"); }
  void DepthFuncLequal() override { log.push_back("DepthFunc(LEQUAL)"); }
  void HintPerspectiveNicest() override { log.push_back("Hint(PERSPECTIVE,NICEST)"); }

 private:
  FormEvents* sink_ = nullptr;
  GlHandle next_form_ = 1;
  GlHandle next_context_ = 501;
};
