/*
 * Plays the window platform and the GL renderer in memory. A call that acts adds its text to one
 * shared log and, where there is state to keep, updates the record of its form, context or
 * display, so a test can check both the order of calls and what they left behind. Records stay in
 * their maps after a form is destroyed or a context deleted. GL state setters reach their record
 * through Current(), so a context has to be created and made current first. Scripted flags decide
 * which calls fail, and on_pump and during_box let a test act from inside a call.
 */
#include "glpanel/testing/fake_gl_os.h"

#include <algorithm>
#include <sstream>

namespace {
// Stream formatting drops trailing zeros, so 1.0 is logged as "1" and 0.5 as "0.5"; std::to_string
// would give "1.000000". Expected log texts depend on this form.
std::string Str(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
}  // namespace

int FakeGlOs::Count(const std::string& entry) const {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// rfind with position 0 can match only at the start of an entry. The result runs from that entry
// to the end of the log, and is empty when nothing matches.
std::vector<std::string> FakeGlOs::LogFrom(const std::string& prefix) const {
  for (auto it = log.begin(); it != log.end(); ++it) {
    if (it->rfind(prefix, 0) == 0) return {it, log.end()};
  }
  return {};
}

// With no usable context the caller still gets a state to write to, a spare one that belongs to no
// context, and the miss is counted. A test that calls this itself with no context current raises
// the count too.
FakeGlState& FakeGlOs::Current() {
  auto it = contexts.find(current_context);
  if (current_context == 0 || it == contexts.end() || it->second.deleted) {
    ++calls_without_context;
    return without_context_;
  }
  return it->second;
}

FakeGlState::Matrix& FakeGlOs::CurrentMatrix() {
  FakeGlState& state = Current();
  return state.matrix_mode == GlMatrix::Projection ? state.projection : state.model_view;
}

// Handles count up from 1 and are not reused, so a window rebuilt after form 1 is form 2 and both
// records can be examined afterwards.
GlHandle FakeGlOs::CreateForm(const Form1& form, bool picture_source) {
  const GlHandle handle = next_form_++;
  Form& record = forms[handle];
  record.form = form;
  record.picture_source = picture_source;
  form_order.push_back(handle);
  log.push_back(std::string("CreateForm(") + std::to_string(handle) +
                (picture_source ? ",picture)" : ")"));
  return handle;
}

void FakeGlOs::DestroyForm(GlHandle form) {
  forms[form].destroyed = true;
  forms[form].shown = false;
  log.push_back("DestroyForm(" + std::to_string(form) + ")");
}

bool FakeGlOs::FormShown(GlHandle form) {
  auto it = forms.find(form);
  // Looks up with find because forms[form] would add an empty record for an unknown handle.
  return it != forms.end() && it->second.shown && !it->second.destroyed;
}

void FakeGlOs::ShowForm(GlHandle form) {
  forms[form].shown = true;
  log.push_back("ShowForm(" + std::to_string(form) + ")");
}

void FakeGlOs::MaximiseForm(GlHandle form) {
  forms[form].maximised = true;
  log.push_back("MaximiseForm(" + std::to_string(form) + ")");
}

void FakeGlOs::FocusForm(GlHandle form) {
  log.push_back("FocusForm(" + std::to_string(form) + ")");
}

void FakeGlOs::SetForegroundWindow(GlHandle window) {
  log.push_back("SetForegroundWindow(" + std::to_string(window) + ")");
}

// Keeps only the index of the mode. The display's current_mode changes through ChangeDisplayMode
// alone.
void FakeGlOs::EnterFullScreen(GlHandle form, std::int32_t mode_index) {
  forms[form].full_screen_mode = mode_index;
  log.push_back("EnterFullScreen(" + std::to_string(form) + "," + std::to_string(mode_index) + ")");
}

void FakeGlOs::LeaveFullScreen(GlHandle form) {
  forms[form].full_screen_mode.reset();
  log.push_back("LeaveFullScreen(" + std::to_string(form) + ")");
}

void FakeGlOs::FillDisplay(GlHandle form) {
  forms[form].fills_display = true;
  log.push_back("FillDisplay(" + std::to_string(form) + ")");
}

void FakeGlOs::CoverMonitor(GlHandle form, int monitor) {
  forms[form].covers_monitor = monitor;
  log.push_back("CoverMonitor(" + std::to_string(form) + "," + std::to_string(monitor) + ")");
}

bool FakeGlOs::FormScreenPlace(GlHandle form, FormPlace& place) {
  auto it = forms.find(form);
  // The place comes from the form as it was created, so it can still be read after DestroyForm. On
  // failure `place` is left untouched.
  if (it == forms.end() || it->second.picture_source) return false;
  const Form1& f = it->second.form;
  place = {f.monitor, f.x.value_or(0), f.y.value_or(0), f.client_width_px, f.client_height_px};
  return true;
}

void FakeGlOs::PumpEvents() {
  log.push_back("PumpEvents");
  // The count goes up before the callback runs: during the first pump the index is 0 and pumps is
  // already 1.
  const int index = pumps++;
  if (on_pump) on_pump(index);
}

int FakeGlOs::ChoosePixelFormat(GlHandle dc, const PixelFormatRequest&) {
  log.push_back("ChoosePixelFormat(" + std::to_string(dc) + ")");
  return choose_result;
}

bool FakeGlOs::SetPixelFormat(GlHandle dc, int index, const PixelFormatRequest&) {
  log.push_back("SetPixelFormat(" + std::to_string(dc) + "," + std::to_string(index) + ")");
  // A scripted failure returns before the form is marked, so a later try on the same window can
  // still succeed.
  if (!set_format_ok) return false;
  // Undoes DeviceContext, which gives form + 1000: dc 1001 is form 1. The two offsets must stay
  // equal.
  Form& form = forms[dc - 1000];
  // A window's pixel format is set once.
  if (form.pixel_format_set) return false;
  form.pixel_format_set = true;
  return true;
}

GlHandle FakeGlOs::CreateContext(GlHandle dc) {
  log.push_back("CreateContext(" + std::to_string(dc) + ")");
  if (!create_context_ok) return 0;
  const GlHandle context = next_context_++;
  contexts[context] = FakeGlState{};
  return context;
}

bool FakeGlOs::MakeCurrent(GlHandle dc, GlHandle context) {
  log.push_back("MakeCurrent(" + std::to_string(dc) + "," + std::to_string(context) + ")");
  // Context 0 means release, which has its own switch. When either kind fails, the context that
  // was current stays current.
  const bool ok = context == 0 ? release_current_ok : make_current_ok;
  if (ok) current_context = context;
  return ok;
}

bool FakeGlOs::DeleteContext(GlHandle context) {
  log.push_back("DeleteContext(" + std::to_string(context) + ")");
  if (!delete_context_ok) return false;
  // The state is marked, not erased, so a test can still read it, while Current() refuses it from
  // now on.
  if (auto it = contexts.find(context); it != contexts.end()) it->second.deleted = true;
  if (current_context == context) current_context = 0;
  return true;
}

bool FakeGlOs::SwapBuffers(GlHandle dc) {
  log.push_back("SwapBuffers(" + std::to_string(dc) + ")");
  // Counts attempts, including those that swap_ok makes fail.
  ++swaps;
  return swap_ok;
}

void FakeGlOs::SetSwapInterval(int interval) {
  log.push_back("SetSwapInterval(" + std::to_string(interval) + ")");
  Current().swap_interval = interval;
}

GlHandle FakeGlOs::CreateDisplayInfo() {
  log.push_back("CreateDisplayInfo");
  return 77;
}

std::int32_t FakeGlOs::GetDeviceCaps(GlHandle, int index) {
  switch (index) {
    case kHorzRes:
      return desktop.width;
    case kVertRes:
      return desktop.height;
    case kBitsPixel:
      return desktop.bits;
    case kVRefresh:
      return desktop.refresh;
  }
  return 0;
}

void FakeGlOs::DeleteDisplayInfo(GlHandle) { log.push_back("DeleteDisplayInfo"); }

bool FakeGlOs::EnumDisplayMode(std::int32_t index, DisplayModeRecord& record) {
  // The negative test comes first because the cast would turn -1 into a huge index.
  // first_enum_fails hides only mode 0; later modes can still be read.
  if (index < 0 || static_cast<std::size_t>(index) >= modes.size() ||
      (first_enum_fails && index == 0)) {
    return false;
  }
  record = modes[index];
  return true;
}

std::int32_t FakeGlOs::ChangeDisplayMode(const DisplayModeRecord& record, std::uint32_t flags) {
  // Recorded before any refusal, so `changes` and the log also hold the attempts that failed.
  changes.push_back(record);
  log.push_back("ChangeDisplayMode(" + std::to_string(record.dmPelsWidth) + "x" +
                std::to_string(record.dmPelsHeight) + "x" + std::to_string(record.dmBitsPerPel) +
                "," + std::to_string(flags) + ")");
  if (refuse_mode_changes) return kDispChangeBadMode;
  // Width, height and depth must match a listed mode; the refresh rate counts only if the record's
  // field bit says it is set. With 800x600x16 at 60 listed, a request for 75 is refused with the
  // bit and accepted without it.
  const bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeRecord& m) {
    return m.dmPelsWidth == record.dmPelsWidth && m.dmPelsHeight == record.dmPelsHeight &&
           m.dmBitsPerPel == record.dmBitsPerPel &&
           (!(record.dmFields & kDmDisplayFrequency) ||
            m.dmDisplayFrequency == record.dmDisplayFrequency);
  });
  if (!known) return kDispChangeBadMode;
  current_mode = record;
  return kDispChangeSuccessful;
}

int FakeGlOs::ShowCursor(bool show) {
  // Returns the counter after the change, as Windows does: from 0, a hide gives -1 and the next
  // show gives 0.
  cursor_counter += show ? 1 : -1;
  log.push_back(show ? "ShowCursor(true)" : "ShowCursor(false)");
  return cursor_counter;
}

void FakeGlOs::SetCursorShown(bool shown) {
  cursor_shown = shown;
  log.push_back(shown ? "SetCursorShown(true)" : "SetCursorShown(false)");
}

MessageAnswer FakeGlOs::ShowMessageBox(const std::string& text, const std::string& title,
                                       MessageIcon icon, MessageButtons buttons) {
  messages.push_back({text, title, icon, buttons});
  log.push_back("Message(" + text + ")");
  // Runs after the message is recorded and before an answer is picked, so the callback can see the
  // box and still add to `answers`.
  if (during_box) during_box();
  // An Ok box leaves the queue alone, so scripted answers line up with the Yes/No boxes only.
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  if (answers.empty()) return MessageAnswer::Yes;
  const MessageAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

void FakeGlOs::EndProgram(int exit_code) {
  log.push_back("EndProgram(" + std::to_string(exit_code) + ")");
  // Throwing keeps the promise not to return and unwinds to the test, with the log entry already
  // written.
  throw FakeProgramEnded{exit_code};
}

void FakeGlOs::Viewport(int x, int y, int width, int height) {
  log.push_back("Viewport(" + std::to_string(x) + "," + std::to_string(y) + "," +
                std::to_string(width) + "," + std::to_string(height) + ")");
  Current().viewport = {x, y, width, height};
}
void FakeGlOs::MatrixMode(GlMatrix matrix) {
  log.push_back(matrix == GlMatrix::Projection ? "MatrixMode(PROJECTION)"
                                               : "MatrixMode(MODELVIEW)");
  Current().matrix_mode = matrix;
}
void FakeGlOs::LoadIdentity() {
  log.push_back("LoadIdentity");
  FakeGlState::Matrix& matrix = CurrentMatrix();
  matrix.identity = true;
  // Dropping the earlier perspectives means that two entries in the list show a second Perspective
  // with no LoadIdentity between.
  matrix.perspectives.clear();
}
void FakeGlOs::Perspective(double fovy, double aspect, double z_near, double z_far) {
  log.push_back("Perspective(" + Str(fovy) + "," + Str(aspect) + "," + Str(z_near) + "," +
                Str(z_far) + ")");
  CurrentMatrix().perspectives.push_back({fovy, aspect, z_near, z_far});
}
void FakeGlOs::Enable(GlCap cap) {
  log.push_back(cap == GlCap::Texture2D   ? "Enable(TEXTURE_2D)"
                : cap == GlCap::DepthTest ? "Enable(DEPTH_TEST)"
                                          : "Enable(BLEND)");
  Current().enabled.insert(cap);
}
void FakeGlOs::ShadeModelSmooth() {
  log.push_back("ShadeModel(SMOOTH)");
  Current().smooth_shading = true;
}
void FakeGlOs::ClearColor(float r, float g, float b, float a) {
  log.push_back("ClearColor(" + Str(r) + "," + Str(g) + "," + Str(b) + "," + Str(a) + ")");
  // Filling the optional tells a colour set to 0,0,0,0 from one never set.
  Current().clear_colour = std::array<float, 4>{r, g, b, a};
}
void FakeGlOs::ClearDepth(double depth) {
  log.push_back("ClearDepth(" + Str(depth) + ")");
  Current().clear_depth = depth;
}
void FakeGlOs::BlendFuncSrcAlphaOne() {
  log.push_back("BlendFunc(SRC_ALPHA,ONE)");
  Current().blend_src_alpha_one = true;
}
void FakeGlOs::DepthFuncLequal() {
  log.push_back("DepthFunc(LEQUAL)");
  Current().depth_less_equal = true;
}
void FakeGlOs::HintPerspectiveNicest() {
  log.push_back("Hint(PERSPECTIVE,NICEST)");
  Current().perspective_nicest = true;
}
