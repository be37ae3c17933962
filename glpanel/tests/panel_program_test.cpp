#include "glpanel/panel_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "glpanel/testing/fake_gl_os.h"
#include "settings/settings.h"

namespace {

class FakePanel : public Panel {
 public:
  Form1 form{"Test panel", 320, 213, 0};
  std::function<bool(int pass)> draw = [](int) { return true; };
  int draws = 0, loads = 0, ticks = 0;

  Form1 Form() const override { return form; }
  bool LoadPanelTextures() override {
    ++loads;
    return true;
  }
  bool DrawPanel() override { return draw(draws++); }
  void Timer1Tick() override { ++ticks; }
};

DisplayModeRecord Mode(std::uint32_t w, std::uint32_t h, std::uint32_t bits) {
  return {w, h, bits, 60, kModeFieldsWithRefresh};
}

struct LoopFixture : ::testing::Test {
  FakeGlOs os;
  OGLUtils ogl{os, os};
  FakePanel panel;
  std::unique_ptr<PanelProgram> program;
  // Events to deliver in each pump; a pump past the script closes the window, so no test hangs.
  std::vector<std::function<void()>> pumps;

  void SetUp() override {
    os.modes = {Mode(640, 480, 16), Mode(800, 600, 16), Mode(1024, 768, 32)};
    PanelLinkCalls link;
    link.reset_and_open = [this] { os.log.push_back("LinkResetOpen"); };
    link.close = [this] { os.log.push_back("LinkClose"); };
    program = std::make_unique<PanelProgram>(panel, os, os, ogl, std::move(link));
    program->PresetFullScreen = false;
    os.on_pump = [this](int i) {
      if (static_cast<std::size_t>(i) < pumps.size()) {
        pumps[i]();
      } else {
        Sink().CloseRequested(program->GlWindow);
      }
    };
  }

  FormEvents& Sink() { return *os.Sink(); }
  void Key(int code) { Sink().KeyDown(program->GlWindow, code); }
  int FormsCreated() const { return static_cast<int>(os.form_order.size()); }
};

TEST_F(LoopFixture, StartQuestionChoosesTheModeAndTheLinkOpensBeforeTheWindow) {
  for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
    SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
    program.reset();
    os = FakeGlOs();
    SetUp();
    program->PresetFullScreen.reset();
    os.answers = {answer};
    pumps = {[this] { Key(kKeyEscape); }};
    EXPECT_EQ(program->Run(), 0);
    ASSERT_FALSE(os.messages.empty());
    EXPECT_EQ(os.messages[0].text, "Pantalla Completa?");
    EXPECT_EQ(os.messages[0].title, "Modo?");
    EXPECT_EQ(os.messages[0].icon, MessageIcon::Question);
    EXPECT_EQ(os.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(os.log[1], "LinkResetOpen");
    EXPECT_EQ(os.log[2], "CreateForm(1)");
    const bool full = answer == MessageAnswer::Yes;
    EXPECT_EQ(os.Count("ChangeDisplayMode(800x600x16,4)"), full ? 1 : 0);
    EXPECT_EQ(os.Count("ChangeDisplayMode(1024x768x32,4)"), full ? 1 : 0);  // restored at end
    EXPECT_EQ(os.log.back(), "LinkClose");
  }
}

TEST_F(LoopFixture, EscapeEndsAfterOneMoreUnshownFrame) {
  pumps = {[this] { Key(kKeyEscape); }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(panel.draws, 2);
  EXPECT_EQ(os.swaps, 1);
  EXPECT_EQ(os.pumps, 1);
  EXPECT_TRUE(os.forms[1].destroyed);
  EXPECT_EQ(os.Count("DeleteContext(501)"), 1);
}

// A press let go before the loop looks (both came in one pump, after a pass the link held up)
// still counts, for Escape and for F1.
TEST_F(LoopFixture, APressLetGoBeforeTheLoopLooksStillCounts) {
  pumps = {[this] {
             Key(kKeyF1);
             Sink().KeyUp(program->GlWindow, kKeyF1);
           },
           [this] {
             Key(kKeyEscape);
             Sink().KeyUp(program->GlWindow, kKeyEscape);
           }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(FormsCreated(), 2);  // F1 rebuilt the window once
  EXPECT_TRUE(os.forms[2].destroyed);
  EXPECT_FALSE(program->KeyPressed[kKeyEscape]);
  EXPECT_FALSE(program->KeyPressed[kKeyF1]);
}

TEST_F(LoopFixture, F1DeliveredWithEscapeRebuildsThenEscapeEnds) {
  pumps = {[this] {
    Key(kKeyEscape);
    Key(kKeyF1);
  }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(FormsCreated(), 2);
  EXPECT_TRUE(ogl.FullScreen);  // the rebuild went full screen at 640 x 480
  EXPECT_EQ(os.Count("ChangeDisplayMode(640x480x16,4)"), 1);
  EXPECT_EQ(panel.draws, 2);
  EXPECT_EQ(os.swaps, 1);
  EXPECT_TRUE(os.forms[2].destroyed);
  EXPECT_GE(os.cursor_counter, 0);  // the last release restored it
}

TEST_F(LoopFixture, F1PendingWhenEscapeUnloadsRebuildsAndGoesOn) {
  // F1 arrives while the window unloads for Escape (and Escape is let go there too).
  pumps = {[this] { Key(kKeyEscape); }, [this] { Key(kKeyEscape); }};
  bool delivered = false;
  panel.draw = [&](int pass) {
    if (pass == 1 && !delivered) {
      delivered = true;
      Sink().KeyDown(program->GlWindow, kKeyF1);
      Sink().KeyUp(program->GlWindow, kKeyEscape);
      Key(kKeyEscape);
    }
    return true;
  };
  EXPECT_EQ(program->Run(), 0);
  // Pass 2: unloaded for Escape, F1 rebuilt window 2, the program went on to pass 3.
  EXPECT_EQ(FormsCreated(), 2);
  EXPECT_GE(panel.draws, 3);
}

TEST_F(LoopFixture, EachF1KeyDownRebuildsOnceInTheOtherMode) {
  pumps = {[this] { Key(kKeyF1); }, [this] { Key(kKeyF1); }, [this] { Key(kKeyF1); },
           [this] { Key(kKeyEscape); }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(FormsCreated(), 4);
  EXPECT_EQ(panel.loads, 4);  // every window's build loads the textures again
  // Windowed -> full -> windowed -> full: two mode changes in, one restore, one at the end.
  EXPECT_EQ(os.Count("ChangeDisplayMode(640x480x16,4)"), 2);
  EXPECT_EQ(os.Count("ChangeDisplayMode(1024x768x32,4)"), 2);
  EXPECT_EQ(os.Count("ChangeDisplayMode(800x600x16,4)"), 0);
  for (GlHandle f : {1, 2, 3, 4}) EXPECT_TRUE(os.forms[f].destroyed) << f;
  EXPECT_FALSE(program->KeyState[kKeyF1]);
}

TEST_F(LoopFixture, FallBackDuringARebuildStaysWindowedAndTheNextF1TriesAgain) {
  os.refuse_mode_changes = true;
  os.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
  pumps = {[this] { Key(kKeyF1); },
           [this] {
             EXPECT_FALSE(ogl.FullScreen);
             EXPECT_FALSE(os.forms[2].maximised);
             EXPECT_EQ(os.cursor_counter, 0);
             Key(kKeyF1);
           },
           [this] { Key(kKeyEscape); }};
  EXPECT_EQ(program->Run(), 0);
  // Both rebuilds asked for 640 x 480 and were refused; the program stayed windowed.
  EXPECT_EQ(os.Count("ChangeDisplayMode(640x480x16,4)"), 2);
  EXPECT_EQ(os.Count("Message(The Requested Mode Is Not Supported By\rYour Video Card. Use "
                     "Windowed Mode Instead?)"),
            2);
  EXPECT_FALSE(ogl.FullScreen);
  EXPECT_EQ(FormsCreated(), 3);
}

TEST_F(LoopFixture, DrawFalseOnTheFirstPassEndsWithoutAFrame) {
  panel.draw = [](int) { return false; };
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(panel.draws, 1);
  EXPECT_EQ(os.swaps, 0);
  EXPECT_EQ(os.pumps, 0);
  EXPECT_TRUE(os.forms[1].destroyed);
  EXPECT_EQ(os.log.back(), "LinkClose");
}

TEST_F(LoopFixture, FailedRebuildUnloadsTheNewWindowAndEnds) {
  pumps = {[this] {
    Key(kKeyF1);
    os.choose_result = 0;
  }};
  EXPECT_NE(program->Run(), 0);
  EXPECT_EQ(FormsCreated(), 2);
  EXPECT_TRUE(os.forms[2].destroyed);
  ASSERT_EQ(os.messages.size(), 1u);
  EXPECT_EQ(os.messages[0].text, "Can't Find A Suitable PixelFormat.");
  EXPECT_EQ(panel.draws, 1);
  // The failed full-screen build gave the desktop back before its message.
  EXPECT_GE(os.cursor_counter, 0);
  EXPECT_EQ(os.Count("ChangeDisplayMode(1024x768x32,4)"), 2);  // the build's release, the unload's
}

TEST_F(LoopFixture, FailedFirstBuildNeverDraws) {
  os.create_context_ok = false;
  EXPECT_NE(program->Run(), 0);
  EXPECT_EQ(panel.draws, 0);
  EXPECT_EQ(os.messages.back().text, "Can't Create A GL Rendering Context.");
}

TEST_F(LoopFixture, CloseBoxEndsLikeEscape) {
  pumps = {[] {}, [this] { Sink().CloseRequested(program->GlWindow); }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(panel.draws, 2);
  EXPECT_EQ(os.swaps, 2);
  EXPECT_EQ(os.Count("DeleteContext(501)"), 1);
  EXPECT_EQ(os.Count("DestroyForm(1)"), 1);
}

TEST_F(LoopFixture, EventHandlersKeepKeysResizeAndTimers) {
  os.client_width = 400.6;
  os.client_height = 299.5;
  pumps = {[this] {
             const GlHandle w = program->GlWindow;
             Sink().KeyDown(w, 'A');
             Sink().KeyDown(w, 300);  // not a keyboard code: ignored
             Sink().KeyDown(w, -1);
             Sink().Resize(w);
             Sink().Timer(w);
             Sink().Timer(program->PictureSource());
             Sink().Timer(999);  // no such form
           },
           [this] {
             EXPECT_TRUE(program->KeyState['A']);
             Sink().KeyUp(program->GlWindow, 'A');
             EXPECT_FALSE(program->KeyState['A']);
             Key(kKeyEscape);
           }};
  os.log.clear();
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(panel.ticks, 2);
  EXPECT_EQ(os.Count("Viewport(0,0,401,300)"), 2);  // the build's and the resize's
  EXPECT_EQ(os.Count("CreateForm(2,picture)"), 1);
  EXPECT_FALSE(os.forms[2].shown);
}

TEST_F(LoopFixture, KeysOfNoWindowGoToTheOneShownForm) {
  // Without a window manager no window has the keyboard focus: keys come for form 0.
  program->KeyDown(0, 'A');  // nothing shown yet
  EXPECT_FALSE(program->KeyState['A']);
  pumps = {[this] {
             Sink().KeyDown(0, 'A');
             EXPECT_TRUE(program->KeyState['A']);
             Sink().KeyUp(0, 'A');
             EXPECT_FALSE(program->KeyState['A']);
             // With two forms shown there is no telling which one a key is for.
             os.ShowForm(program->PictureSource());
             Sink().KeyDown(0, 'B');
             EXPECT_FALSE(program->KeyState['B']);
             Sink().KeyDown(program->GlWindow, 'B');
             EXPECT_TRUE(program->KeyState['B']);
           },
           [this] { Sink().KeyDown(0, kKeyEscape); }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_FALSE(program->KeyState[kKeyEscape]);  // the second form stayed shown: not taken
  EXPECT_EQ(panel.draws, 3);                    // the script's end closed the window instead
}

TEST_F(LoopFixture, AQuitRequestClosesEveryShownFormLikeTheCloseBox) {
  program->QuitRequested();  // nothing loaded yet: nothing happens
  pumps = {[this] {
    program->PictureSource();  // loaded, never shown
    Sink().QuitRequested();
  }};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(panel.draws, 1);
  EXPECT_TRUE(os.forms[1].destroyed);
  EXPECT_FALSE(os.forms[2].destroyed);
  EXPECT_EQ(os.Count("DeleteContext(501)"), 1);
  EXPECT_EQ(os.log.back(), "LinkClose");
}

TEST_F(LoopFixture, AQuitRequestDuringTheStartQuestionEndsWithoutAWindow) {
  // A terminate signal while the question is up comes as the quit request, inside the box.
  program->PresetFullScreen.reset();
  os.during_box = [this] { Sink().QuitRequested(); };
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(os.messages.size(), 1u);
  EXPECT_EQ(FormsCreated(), 0);
  EXPECT_EQ(panel.draws, 0);
  EXPECT_EQ(os.Count("LinkResetOpen"), 0);
}

TEST_F(LoopFixture, AMonitorThatIsOffOpensOnThePrimaryAndTheSettingKeepsIt) {
  os.monitor_count = 2;  // monitor 2 of the settings is off this time
  LoadedSettings settings;
  settings.window.monitor = 2;
  settings.window.x = 30;
  settings.window.y = 40;
  settings.window.remember = true;
  const std::string note = UsePrimaryForMissingMonitor(settings, os.MonitorCount());
  EXPECT_NE(note.find("monitor 2 is not there"), std::string::npos) << note;
  ApplyPanelSettings(settings.window, *program, ogl);
  EXPECT_EQ(program->Run(), 0);
  const FakeGlOs::Form* window = nullptr;
  for (const auto& [handle, form] : os.forms) {
    if (!form.picture_source) window = &form;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->form.monitor, 0);
  EXPECT_EQ(window->form.x, 30);
  EXPECT_EQ(window->form.y, 40);
  // Where it was is remembered on the primary's corner; the file keeps monitor 2.
  ASSERT_TRUE(program->LastWindowPlace);
  EXPECT_EQ(program->LastWindowPlace->monitor, 0);
  EXPECT_EQ(settings.kept_monitor, 2);
  // With the monitor there, nothing is said and the window goes to it.
  LoadedSettings back;
  back.window.monitor = 1;
  EXPECT_EQ(UsePrimaryForMissingMonitor(back, os.MonitorCount()), "");
  EXPECT_EQ(back.window.monitor, 1);
}

TEST_F(LoopFixture, ResizeBeforeTheContextExistsDoesNothing) {
  const GlHandle w = os.CreateForm(panel.form, false);
  program->GlWindow = w;
  os.log.clear();
  program->Resize(w);
  EXPECT_TRUE(os.log.empty());
}

}  // namespace

namespace {

TEST_F(LoopFixture, EachPassBeginsTheLinkPassAndIsPacedByTheFrameClock) {
  int begun = 0;
  PanelLinkCalls link;
  link.begin_pass = [&] {
    ++begun;
    os.now_us += 1000;  // each pass costs 1 ms of drawing
  };
  program.reset();
  program = std::make_unique<PanelProgram>(panel, os, os, ogl, std::move(link));
  program->PresetFullScreen = false;
  // Ten shown passes, then ten minimised, then Escape.
  for (int i = 0; i < 20; ++i) {
    pumps.push_back([this, i] {
      if (i == 9) os.minimised.insert(program->GlWindow);
    });
  }
  pumps.push_back([this] { Key(kKeyEscape); });
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(begun, panel.draws);
  EXPECT_EQ(begun, 22);
  // The desktop is unknown in a windowed build: 60 Hz; minimised: 4 frames a second. The
  // first pass only starts the clock; passes 2-9 are shown, 10-21 minimised, 22 sees Escape.
  const std::int64_t shown = 8 * (16666 - 1000), hidden = 12 * (250000 - 1000);
  EXPECT_NEAR(static_cast<double>(os.paused_us), static_cast<double>(shown + hidden), 100);

  // Without pacing nothing waits.
  program.reset();
  os = FakeGlOs();
  SetUp();
  pumps = {[this] { Key(kKeyEscape); }, [] {}, [] {}};
  program->Pacer.enabled = false;
  os.desktop.refresh = 144;  // the display's own rate, asked of it in a windowed build
  EXPECT_EQ(program->Run(), 0);
  EXPECT_EQ(os.paused_us, 0);
  EXPECT_EQ(program->Pacer.RefreshHz(), 144);
}

TEST_F(LoopFixture, SettingsAnswerTheQuestionPlaceTheWindowAndCapTheFrameRate) {
  WindowSettings settings;
  settings.fullscreen = FullScreenSetting::No;
  settings.monitor = 1;
  settings.x = 100;
  settings.y = 60;
  settings.width = 640;
  settings.height = 426;
  settings.max_fps = 30;
  program->PresetFullScreen.reset();
  ApplyPanelSettings(settings, *program, ogl);
  pumps = {[] {}};
  EXPECT_EQ(program->Run(), 0);
  // No box: the settings answered.
  EXPECT_TRUE(os.messages.empty());
  const FakeGlOs::Form& window = os.forms[os.form_order.back()];
  EXPECT_EQ(window.form.monitor, 1);
  EXPECT_EQ(window.form.x, 100);
  EXPECT_EQ(window.form.y, 60);
  EXPECT_EQ(window.form.client_width_px, 640);
  EXPECT_EQ(window.form.client_height_px, 426);
  EXPECT_FALSE(window.maximised);
  EXPECT_EQ(program->Pacer.FrameIntervalUs(false), 1000000 / 30);
  // Where the window was when it closed, for remember = yes.
  ASSERT_TRUE(program->LastWindowPlace.has_value());
  EXPECT_EQ(program->LastWindowPlace->x, 100);
  EXPECT_EQ(program->LastWindowPlace->width, 640);
}

TEST_F(LoopFixture, DesktopFullScreenCoversTheMonitorWithNoModeChangeAndF1SwitchesToAWindow) {
  WindowSettings settings;
  settings.fullscreen = FullScreenSetting::Desktop;
  settings.monitor = 1;
  program->PresetFullScreen.reset();
  ApplyPanelSettings(settings, *program, ogl);
  pumps = {[this] { Key(kKeyF1); }, [this] { Key(kKeyF1); }, [] {}};
  EXPECT_EQ(program->Run(), 0);
  EXPECT_TRUE(os.messages.empty());
  EXPECT_TRUE(os.changes.empty()) << "the display mode was changed";
  ASSERT_EQ(os.form_order.size(), 3u);
  // Full screen over monitor 1, then a window, then full screen over it again.
  EXPECT_EQ(os.forms[os.form_order[0]].covers_monitor, 1);
  EXPECT_EQ(os.forms[os.form_order[1]].covers_monitor, std::nullopt);
  EXPECT_FALSE(os.forms[os.form_order[1]].maximised);
  EXPECT_EQ(os.forms[os.form_order[2]].covers_monitor, 1);
  EXPECT_FALSE(os.forms[os.form_order[0]].maximised);
  // The cursor hides over the panel and comes back with the window.
  EXPECT_GE(os.cursor_counter, 0);
  // Only the windowed one is remembered.
  ASSERT_TRUE(program->LastWindowPlace.has_value());
}

}  // namespace

namespace {
// Draw what moves: a pass whose list is the one on screen is not swapped; a changed list, a
// resize, an expose and a rebuilt window (F1) each bring one drawn pass.
TEST_F(LoopFixture, OnlyAChangedFrameOrALostPictureIsSwapped) {
  std::vector<bool> drawn;
  // Passes 0-2 still, 3 moves, 4 still, 5 after a resize, 6 after an expose, 7 still, 8 after F1.
  const float values[] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
  panel.draw = [&](int pass) {
    DrawList list{OpClear(), OpRotate(values[pass], true), OpQuad(0)};
    drawn.push_back(program->Changes.ShouldDraw(list));
    return true;
  };
  pumps = {[] {}, [] {}, [] {}, [] {}, [this] { Sink().Resize(program->GlWindow); },
           [this] { Sink().Exposed(program->GlWindow); }, [] {}, [this] { Key(kKeyF1); },
           [this] { Key(kKeyEscape); }};
  EXPECT_EQ(program->Run(), 0);
  const std::vector<bool> expected = {true, false, false, true,  false,
                                      true, true,  false, true, false};
  EXPECT_EQ(drawn, expected);
  const auto swaps = std::count_if(os.log.begin(), os.log.end(), [](const std::string& entry) {
    return entry.starts_with("SwapBuffers");
  });
  EXPECT_EQ(swaps, 5);
}

TEST(PassChangesTest, ListsDifferInAnyCallOrArgument) {
  const DrawList a{OpClear(), OpIdentity(), OpTranslate(1, 2, 3), OpRotate(10, false), OpQuad(2)};
  DrawList b = a;
  EXPECT_TRUE(SameList(a, b));
  b[3].angle = std::nextafter(10.0, 11.0);  // a turn too small to see is a turn all the same
  EXPECT_FALSE(SameList(a, b));
  b = a;
  b.push_back(OpFlag());
  EXPECT_FALSE(SameList(a, b));
  b = a;
  b[4].quad = QuadKind::Knob;
  EXPECT_FALSE(SameList(a, b));
  PassChanges changes;
  EXPECT_TRUE(changes.ShouldDraw(a));
  EXPECT_FALSE(changes.TakeSkipped());
  EXPECT_FALSE(changes.ShouldDraw(a));
  EXPECT_TRUE(changes.TakeSkipped());
  EXPECT_FALSE(changes.TakeSkipped());
  changes.RedrawNext();
  EXPECT_TRUE(changes.ShouldDraw(a));
}
}  // namespace
