/*
 * Builds the radio window and drives it with two timers that take turns. The constructor lays out
 * the picture and labels, ties a control to each readout and installs the handlers, but leaves
 * both timers off, so LinkUp or LinkDown has to be called to set things going. From then on a
 * Timer1 tick sends pending turns, reads the radios and shows their texts. A lost link hands over
 * to ReconnectTimer, and a successful reopening hands back.
 */
#include "radio/frm_main.h"

#include <cstdio>

#include "common/program_name.h"
#include "link/link_session.h"
#include "link/sim_values.h"
#include "settings/settings.h"

namespace {

// Positions and sizes are in form units, 15 to a pixel: left 1320, top 480, width 975 and height
// 375 give the pixel box 88, 32, 65 x 25.
void LayOutLabel(Label& label, const char* name, int left, int top, int width, int height,
                 const char* caption) {
  label.Name = name;
  label.Move(left, top, width, height);
  label.SetBackColor(Rgb(0, 0, 0));
  label.SetForeColor(Rgb(255, 255, 255));
  label.SetAlignment(Alignment::Centre);
  label.SetFont({"Arial Black", 8.25, true});
  label.SetCaption(caption);
}

const std::vector<std::pair<std::string, std::string>> kDefaultKeys = {
    {"select.next", "key Tab"},
    {"select.previous", "key Shift+Tab"},
    {"selected.inner.up", "key Up"},
    {"selected.inner.down", "key Down"},
    {"selected.outer.up", "key PageUp"},
    {"selected.outer.down", "key PageDown"},
};

void SayOnStderr(const std::string& text) { ErrorLine(text); }

constexpr Colour kSelectedFrame = Rgb(255, 176, 0);

}  // namespace

// Keys and Inputs are built on Controls, so the class has to declare Controls first, then Keys,
// then Inputs: members are initialised in declaration order.
frmMain::frmMain(LinkSession& session)
    : Keys(Controls, kDefaultKeys), Inputs(Controls, Keys, SayOnStderr), session_(session) {
  form.Name = "frmMain";
  form.SetCaption(kRadioCaption);
  form.SetClientSize(4800, 3615);
  form.SetBackColor(Rgb(128, 128, 128));
  form.SetForeColor(Rgb(0, 0, 0));
  form.MaxButton = false;
  form.Border = BorderStyle::Sizable;
  form.AutoRedraw = true;
  form.CentreOnFirstShow = true;

  Picture1.Name = "Picture1";
  Picture1.Move(0, 0, 4830, 3630);
  Picture1.AutoSize = true;
  Picture1.SetBackColor(kWindowBackground);
  Picture1.SetForeColor(kWindowText);
  // With AutoSize on, the 320 x 240 picture resizes the box to 4800 x 3600, replacing the size
  // given to Move.
  Picture1.SetPicture(BuiltInRadioPicture());

  LayOutLabel(Label4, "Label4", 1320, 480, 975, 375, "Label4");
  // operator[] creates the map entry here. A std::map never moves its elements, so the pointers
  // kept in readouts_ stay valid as more are added.
  LayOutLabel(comu2_[0], "comu2(0)", 1320, 1320, 975, 375, "Label1");
  LayOutLabel(Label5, "Label5", 3240, 480, 975, 255, "Label5");
  LayOutLabel(nav2_[1], "nav2(1)", 3240, 1320, 975, 375, "Label1");
  LayOutLabel(nav2_[0], "nav2(0)", 3240, 2040, 975, 375, "Label1");
  LayOutLabel(nav2_[3], "nav2(3)", 3240, 2760, 975, 375, "Label1");
  for (Label* l : {&Label4, &comu2_[0], &Label5, &nav2_[1], &nav2_[0], &nav2_[3]}) {
    Picture1.Add(*l);
  }
  form.Add(Picture1);

  // Each readout's knobs turn the catalogue's value it shows.
  const struct {
    const char* name;
    const char* label;
    ControlKind kind;
    const SimValue& value;
    Label* readout;
  } readouts[] = {
      {"com1", "COM1", ControlKind::Com, sim_values::kCom1, &Label4},
      {"nav1", "NAV1", ControlKind::Nav, sim_values::kNav1, &Label5},
      {"com2", "COM2", ControlKind::Com, sim_values::kCom2, &comu2_[0]},
      {"nav2", "NAV2", ControlKind::Nav, sim_values::kNav2, &nav2_[1]},
      {"transponder", "the transponder", ControlKind::Transponder, sim_values::kTransponder,
       &nav2_[0]},
      {"adf", "the ADF", ControlKind::Adf, sim_values::kAdfMain, &nav2_[3]},
  };
  // Both lists grow in step, so a control's index is also its readout's index; ShowSelection
  // relies on this.
  for (const auto& r : readouts) {
    const PixelRect box = r.readout->ClientPixelRect();
    Controls.Add({r.name, r.label, r.kind, r.value.offset,
                  ControlPlace::Rect(box.x, box.y, box.w, box.h)});
    readouts_.push_back(r.readout);
  }
  Controls.report = SayOnStderr;
  form.OnInput = [this](const InputEvent& event) {
    if (Inputs.Handle(event)) ShowSelection();
  };

  Timer1.Interval = 50;
  Timer1.SetEnabled(false);
  Timer1.OnTimer = [this] {
    // What was turned since the last tick goes out first, so that this tick's reads show it.
    Controls.Flush(session_.Link());
    session_.BeginPass();
    const RadioTexts texts = ReadRadioTexts(session_.Link());
    ShowRadios(texts);
    // Live while some readout shows a value: a peer that answers with nothing (a network
    // cockpit's copy gone stale) keeps the link up with every text the no-data one.
    form.ShowsLiveData = session_.Up() && texts != NoDataTexts();
    // Comes after ShowRadios so that the no-data texts win: if the peer goes after NAV1's two
    // reads, texts still holds a NAV1 frequency.
    if (!session_.Up()) LinkDown();
  };
  form.AddTimer(Timer1);

  ReconnectTimer.Interval = static_cast<int>(LinkSession::kReopenIntervalMs);
  ReconnectTimer.SetEnabled(false);
  ReconnectTimer.OnTimer = [this] {
    if (session_.TryReopen()) LinkUp();
  };
  form.AddTimer(ReconnectTimer);

  // picture_path is read when the load event fires, so it can still be changed after construction.
  form.OnLoad = [this] { LoadPictureInto(Picture1, picture_path); };
  form.OnUnload = [this] { session_.End(); };
}

void frmMain::LinkDown() {
  form.ShowsLiveData = false;
  Timer1.SetEnabled(false);
  Controls.Discard();
  ShowRadios(NoDataTexts());
  ReconnectTimer.SetEnabled(true);
}

// An index that matches no readout, such as -1, clears every frame.
void frmMain::ShowSelection() {
  for (std::size_t i = 0; i < readouts_.size(); ++i) {
    readouts_[i]->SetFrame(static_cast<int>(i) == Controls.Selected()
                               ? std::optional<Colour>(kSelectedFrame)
                               : std::nullopt);
  }
}

// Captions and ShowsLiveData stay as they are until Timer1's first tick.
void frmMain::LinkUp() {
  ReconnectTimer.SetEnabled(false);
  Timer1.SetEnabled(true);
}

void frmMain::ShowRadios(const RadioTexts& texts) {
  Label5.SetCaption(texts.nav1);
  Label4.SetCaption(texts.com1);
  nav2(1).SetCaption(texts.nav2);
  comu2(0).SetCaption(texts.com2);
  nav2(0).SetCaption(texts.transponder);
  nav2(3).SetCaption(texts.adf);
}

void PlaceFrmMain(frmMain& frm, const WindowSettings& settings) {
  Form& form = frm.form;
  form.ZoomToFit = true;
  if (settings.monitor != 0 || settings.x || settings.y) {
    form.Placement = ScreenPlacement{settings.monitor, settings.x, settings.y};
  }
  if (!settings.width && !settings.height) return;
  // One of the two given: the other keeps the form's proportions.
  const int w0 = form.ClientPixelWidth(), h0 = form.ClientPixelHeight();
  // Adding half the divisor rounds to the nearest pixel. From 320 x 241, a height of 480 alone
  // gives (153600 + 120) / 241 = 637. The return above ensures that the value dereferenced is set.
  const int w = settings.width ? *settings.width : (*settings.height * w0 + h0 / 2) / h0;
  const int h = settings.height ? *settings.height : (*settings.width * h0 + w0 / 2) / w0;
  form.ResizedByUser(w, h);
}
