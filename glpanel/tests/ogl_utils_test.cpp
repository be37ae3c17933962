/*
 * Drives OGLUtils over a FakeGlOs and checks what it leaves behind. The fixture passes one fake as
 * both platform and renderer, so window, display and GL calls share one log and their order can be
 * compared. A test usually scripts an outcome, calls Build() and perhaps ReleaseGlWindow(), then
 * reads the fake's forms, mode changes, contexts, messages and cursor counter. PerWindowModes runs
 * on the same fixture with the trait for platforms whose modes belong to windows.
 */
#include "glpanel/ogl_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "glpanel/testing/fake_gl_os.h"

namespace {

// The refresh bit is set in dmFields, so a record made here names its rate when it is used as a
// request.
DisplayModeRecord Mode(std::uint32_t w, std::uint32_t h, std::uint32_t bits, std::uint32_t hz) {
  return {w, h, bits, hz, kModeFieldsWithRefresh};
}

// `os` is declared before `ogl` because members are built in order and `ogl` is constructed from
// it. The window made in SetUp is form 1 of a new fake, which is why the tests look for device
// context 1001 and ShowForm(1).
struct OGLUtilsFixture : ::testing::Test {
  FakeGlOs os;
  OGLUtils ogl{os, os};
  int loads = 0;
  bool load_result = true;
  GlHandle window = 0;

  void SetUp() override {
    // The order matters. 800x600x16 is offered at 60 Hz (index 1) before 75 Hz (index 2), which
    // shows which match is taken first, and the desktop's own mode is last, which is what an
    // unsuccessful search ends on.
    os.modes = {Mode(640, 480, 16, 60), Mode(800, 600, 16, 60), Mode(800, 600, 16, 75),
                Mode(800, 600, 32, 60), Mode(1024, 768, 32, 60)};
    ogl.LoadPanelTextures = [this] {
      ++loads;
      return load_result;
    };
    window = os.CreateForm(Form1{}, false);
  }

  // A refused mode can turn ogl.FullScreen off during the build, so tests read that member
  // afterwards and not the value they passed in.
  bool Build(bool full_screen) {
    ogl.FullScreen = full_screen;
    return ogl.BuildGlWindow(window, 800, 600, 16, ogl.FullScreen);
  }

  // A missing entry gives log.size(), past every real index, so a less-than check with the missing
  // entry on its left fails.
  std::size_t IndexOf(const std::string& entry) const {
    return std::find(os.log.begin(), os.log.end(), entry) - os.log.begin();
  }
};

TEST_F(OGLUtilsFixture, FindDisplayModeTakesTheFirstMatchOrWhatTheSearchLeft) {
  struct Case {
    std::int16_t w, h, bits;
    std::int32_t refresh;
    bool first_call_fails;
    DisplayModeRecord expected;
  } cases[] = {
      {800, 600, 16, -1, false, Mode(800, 600, 16, 60)},     // any rate: the first of the size
      {800, 600, 16, 75, false, Mode(800, 600, 16, 75)},     // the named rate
      {800, 600, 16, 85, false, Mode(1024, 768, 32, 60)},    // no match: the last enumerated
      {1280, 1024, 16, -1, false, Mode(1024, 768, 32, 60)},  // no match
      {800, 600, 16, -1, true, DisplayModeRecord{}},         // first call fails: all zeros
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.refresh));
    // Only index 0 fails, and index 1 would have matched, so the all-zero result expected here
    // shows that the search stops at the first failed call.
    os.first_enum_fails = c.first_call_fails;
    const DisplayModeRecord got = ogl.FindDisplayMode(c.w, c.h, c.bits, c.refresh);
    EXPECT_EQ(got.dmPelsWidth, c.expected.dmPelsWidth);
    EXPECT_EQ(got.dmPelsHeight, c.expected.dmPelsHeight);
    EXPECT_EQ(got.dmBitsPerPel, c.expected.dmBitsPerPel);
    EXPECT_EQ(got.dmDisplayFrequency, c.expected.dmDisplayFrequency);
  }
}

TEST_F(OGLUtilsFixture, EnterDisplayModeWritesTheRequestOverTheFoundRecord) {
  bool full = true;
  ogl.EnterDisplayMode(800, 600, 16, full, -1);
  ASSERT_EQ(os.changes.size(), 1u);
  // These are the Windows bits for colour depth, width and height: 0x40000 + 0x80000 + 0x100000.
  // Naming a rate adds 0x400000, which gives the 0x5C0000 below.
  EXPECT_EQ(os.changes[0].dmFields, 0x1C0000u);
  EXPECT_EQ(os.changes[0].dmDisplayFrequency, 60u);  // from the record found, not written
  EXPECT_TRUE(full);
  // Entering a mode also saves the desktop's values as the fake reports them; the release needs
  // them to restore the display.
  EXPECT_EQ(ogl.DesktopMode.width, 1024);
  EXPECT_EQ(ogl.DesktopMode.refresh, 60);

  ogl.EnterDisplayMode(800, 600, 16, full, 75);
  EXPECT_EQ(os.changes[1].dmFields, 0x5C0000u);
  EXPECT_EQ(os.changes[1].dmDisplayFrequency, 75u);

  // No mode of that size: the last enumerated record gets the requested size written in.
  ogl.EnterDisplayMode(1280, 1024, 16, full, -1);
  // The fake offers no such mode, but it records a request before refusing it. With no scripted
  // answer a Yes/No box gets Yes, so the program is not ended and the record can be read.
  EXPECT_EQ(os.changes[2].dmPelsWidth, 1280u);
  EXPECT_EQ(os.changes[2].dmPelsHeight, 1024u);
  EXPECT_EQ(os.changes[2].dmBitsPerPel, 16u);
  EXPECT_EQ(os.changes[2].dmFields, 0x1C0000u);
}

TEST_F(OGLUtilsFixture, FullScreenBuildChangesModeHidesCursorAndMaximises) {
  ASSERT_TRUE(Build(true));
  EXPECT_TRUE(ogl.FullScreen);
  ASSERT_EQ(os.changes.size(), 1u);
  EXPECT_EQ(os.changes[0].dmFields, 0x1C0000u);  // a build never names a rate
  // Windows shows the cursor while its counter is 0 or more, so -1 is the highest hidden value.
  EXPECT_EQ(os.cursor_counter, -1);
  EXPECT_TRUE(os.forms[window].maximised);
  EXPECT_TRUE(os.forms[window].shown);
  EXPECT_NE(ogl.RenderContext, 0u);
  EXPECT_EQ(os.current_context, ogl.RenderContext);
  // Mode, cursor and maximise come before the pixel format; projection before the state.
  EXPECT_LT(IndexOf("MaximiseForm(1)"), IndexOf("ChoosePixelFormat(1001)"));
  // The viewport takes the fake's client size of 320 by 213, not the 800 by 600 that was asked
  // for.
  EXPECT_LT(IndexOf("ShowForm(1)"), IndexOf("Viewport(0,0,320,213)"));
  EXPECT_LT(IndexOf("Viewport(0,0,320,213)"), IndexOf("Enable(TEXTURE_2D)"));
  EXPECT_EQ(loads, 1);
}

TEST_F(OGLUtilsFixture, RefusedModeFallsBackToWindowedOnYes) {
  os.refuse_mode_changes = true;
  os.answers = {MessageAnswer::Yes};
  ASSERT_TRUE(Build(true));
  EXPECT_FALSE(ogl.FullScreen);
  ASSERT_EQ(os.messages.size(), 1u);
  EXPECT_EQ(os.messages[0].text,
            "The Requested Mode Is Not Supported By\rYour Video Card. Use Windowed Mode Instead?");
  EXPECT_EQ(os.messages[0].title, "Qora GL");
  EXPECT_EQ(os.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_EQ(os.messages[0].buttons, MessageButtons::YesNo);
  // The fallback happens before the cursor is hidden and the form maximised, so there is nothing
  // of either to undo.
  EXPECT_EQ(os.cursor_counter, 0);
  EXPECT_FALSE(os.forms[window].maximised);
  // Windowed now: the release leaves the display alone.
  ogl.ReleaseGlWindow();
  // The single change is the refused request itself; a restore would have added a second.
  EXPECT_EQ(os.changes.size(), 1u);
  EXPECT_EQ(os.Count("ShowCursor(true)"), 0);
}

TEST_F(OGLUtilsFixture, RefusedModeEndsTheProgramOnNo) {
  os.refuse_mode_changes = true;
  os.answers = {MessageAnswer::No};
  try {
    // EndProgram throws in the fake, so reaching the next line means that the build returned.
    Build(true);
    FAIL() << "the program should have ended";
  } catch (const FakeProgramEnded& end) {
    EXPECT_NE(end.exit_code, 0);
  }
  ASSERT_EQ(os.messages.size(), 2u);
  EXPECT_EQ(os.messages[1].text, "Program Will Now Close.");
  EXPECT_EQ(os.messages[1].title, "ERROR");
  EXPECT_EQ(os.messages[1].icon, MessageIcon::Critical);
  EXPECT_EQ(os.Count("ChoosePixelFormat(1001)"), 0);
}

TEST_F(OGLUtilsFixture, CursorIsDrivenToMinusOneAndRestoredAboveTheSavedCount) {
  // The starts lie on both sides of -1 and on it, so the counter has to be driven up as well as
  // down. From 4 it goes to -1, and the restore ends at 5.
  for (int start : {0, -1, -2, -6, 1, 4}) {
    SCOPED_TRACE("counter " + std::to_string(start));
    os.cursor_counter = start;
    os.log.clear();
    ogl.HideCursor();
    EXPECT_EQ(os.cursor_counter, -1);
    EXPECT_EQ(ogl.SavedCursorCount, start);
    if (start == 0) {
      // The counter runs 0, -1, -2, -1, 0, -1: down past the target, up past it, then one step
      // back onto it.
      EXPECT_EQ(os.log, (std::vector<std::string>{"ShowCursor(false)", "ShowCursor(false)",
                                                  "ShowCursor(true)", "ShowCursor(true)",
                                                  "ShowCursor(false)"}));
    }
    os.log.clear();
    ogl.RestoreCursor();
    EXPECT_EQ(os.cursor_counter, start + 1);
    if (start == 0) {
      // From -1 the counter runs -2, -1, 0, 1 and stops once it is above the saved 0.
      EXPECT_EQ(os.log, (std::vector<std::string>{"ShowCursor(false)", "ShowCursor(true)",
                                                  "ShowCursor(true)", "ShowCursor(true)"}));
    }
    // Whatever the counter became meanwhile, the restore lands on the same value.
    os.cursor_counter = start - 9;
    ogl.RestoreCursor();
    EXPECT_EQ(os.cursor_counter, start + 1);
  }
}

TEST_F(OGLUtilsFixture, EachFailedBuildStepReleasesBeforeItsMessage) {
  struct Case {
    const char* text;
    std::function<void(FakeGlOs&, bool&)> fail;
    // True for the steps that fail after CreateContext succeeded, where the release also has a
    // context to delete.
    bool had_context;
  } cases[] = {
      {"Can't Find A Suitable PixelFormat.", [](FakeGlOs& o, bool&) { o.choose_result = 0; },
       false},
      {"Can't Set The PixelFormat.", [](FakeGlOs& o, bool&) { o.set_format_ok = false; }, false},
      {"Can't Create A GL Rendering Context.",
       [](FakeGlOs& o, bool&) { o.create_context_ok = false; }, false},
      {"Can't Activate The GL Rendering Context.",
       [](FakeGlOs& o, bool&) { o.make_current_ok = false; }, true},
      {"Initialization Failed.", [](FakeGlOs&, bool& load) { load = false; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The fake is replaced in place, so `ogl` goes on working with it. Its handles start again at
    // 1 and 501, which keeps the fixed log texts below valid in each case, and SetUp has to run
    // again to give it modes and a window.
    os = FakeGlOs();
    SetUp();
    // A case's `fail` may clear this by reference, so it is set again for each one.
    load_result = true;
    c.fail(os, load_result);
    EXPECT_FALSE(Build(true));
    ASSERT_EQ(os.messages.size(), 1u);
    EXPECT_EQ(os.messages[0].text, c.text);
    EXPECT_EQ(os.messages[0].title, "ERROR");
    EXPECT_EQ(os.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(os.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(ogl.RenderContext, 0u);
    // The desktop mode and the cursor are back before the user reads the message.
    const std::vector<std::string> after = os.LogFrom("Message(");
    const std::size_t message = IndexOf(std::string("Message(") + c.text + ")");
    // One change enters the mode and the other puts the desktop back.
    ASSERT_EQ(os.changes.size(), 2u);
    EXPECT_EQ(os.changes[1].dmPelsWidth, 1024u);
    EXPECT_LT(IndexOf("ChangeDisplayMode(1024x768x32,4)"), message);
    // The restore ends one above the saved count of 0.
    EXPECT_EQ(os.cursor_counter, 1);
    if (c.had_context) {
      EXPECT_LT(IndexOf("DeleteContext(501)"), message);
    } else {
      EXPECT_EQ(os.Count("DeleteContext(501)"), 0);
    }
    EXPECT_EQ(after.size(), 1u);  // nothing after the message
  }
}

TEST_F(OGLUtilsFixture, ReleaseRunsTwiceWithTheSameEndState) {
  ASSERT_TRUE(Build(true));
  ogl.ReleaseGlWindow();
  ogl.ReleaseGlWindow();
  EXPECT_EQ(os.Count("DeleteContext(501)"), 1);
  EXPECT_EQ(os.Count("MakeCurrent(0,0)"), 1);
  // One entry and two restores: the second release finds no context to delete, but it still asks
  // for the desktop mode again because the program is still full screen.
  ASSERT_EQ(os.changes.size(), 3u);
  for (int i : {1, 2}) {
    EXPECT_EQ(os.changes[i].dmPelsWidth, 1024u);
    EXPECT_EQ(os.changes[i].dmPelsHeight, 768u);
    EXPECT_EQ(os.changes[i].dmBitsPerPel, 32u);
    EXPECT_EQ(os.changes[i].dmFields, 0x5C0000u);  // the desktop's rate was saved
  }
  // The restore aims at a fixed value, so running it twice gives 1 and not 2.
  EXPECT_EQ(os.cursor_counter, 1);
  EXPECT_TRUE(os.messages.empty());
}

TEST_F(OGLUtilsFixture, ReleaseFailuresAreReportedAndTheContextIsDroppedAnyway) {
  ASSERT_TRUE(Build(false));
  os.release_current_ok = false;
  os.delete_context_ok = false;
  ogl.ReleaseGlWindow();
  ASSERT_EQ(os.messages.size(), 2u);
  EXPECT_EQ(os.messages[0].text, "Release Of DC And RC Failed.");
  EXPECT_EQ(os.messages[1].text, "Release Rendering Context Failed.");
  for (const FakeMessage& m : os.messages) {
    EXPECT_EQ(m.title, "SHUTDOWN ERROR");
    EXPECT_EQ(m.icon, MessageIcon::Information);
  }
  // The handle is cleared even though the fake still holds the context alive, so a later build
  // does not start from a stale one.
  EXPECT_EQ(ogl.RenderContext, 0u);
  EXPECT_EQ(os.changes.size(), 0u);  // windowed: the display was never touched
}

TEST_F(OGLUtilsFixture, UnrestorableDesktopModeIsReportedAndReleaseGoesOn) {
  ASSERT_TRUE(Build(true));
  // This drops 1024x768x32, so the search now ends on 800x600x32. The width of 1024 checked below
  // can then come only from the saved desktop values.
  os.modes.pop_back();  // the desktop mode is no longer offered
  ogl.ReleaseGlWindow();
  // The desktop's own values are asked for, not the last mode the search saw.
  EXPECT_EQ(os.changes.back().dmPelsWidth, 1024u);
  EXPECT_EQ(os.changes.back().dmBitsPerPel, 32u);
  ASSERT_EQ(os.messages.size(), 1u);
  EXPECT_EQ(os.messages[0].text, "The Requested Mode Is Not Supported By Your Video Card");
  EXPECT_EQ(os.messages[0].title, "Qora GL");
  EXPECT_EQ(os.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(os.Count("DeleteContext(501)"), 1);
}

TEST_F(OGLUtilsFixture, ProjectionIsAFortyFiveDegreePerspectiveOverTheWholeClient) {
  ASSERT_TRUE(Build(false));
  struct Case {
    std::int32_t w, h;
    std::array<int, 4> viewport;
    double aspect;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}, 640.0 / 480.0},
      {640, 0, {0, 0, 640, 1}, 640.0},  // a height of 0 counts as 1
      {0, 480, {0, 0, 0, 480}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ogl.SetProjection(c.w, c.h);
    const FakeGlState& gl = os.contexts[ogl.RenderContext];
    EXPECT_EQ(gl.viewport, c.viewport);
    EXPECT_TRUE(gl.projection.identity);
    // The build has already set a projection once, so even the first case would show two entries
    // if the identity were not loaded first.
    ASSERT_EQ(gl.projection.perspectives.size(), 1u);  // not stacked on the last one
    // The values are the angle, width over height, and the near and far planes. For 640 by 0 the
    // height becomes 1, which gives an aspect of 640 and avoids dividing by zero.
    EXPECT_EQ(gl.projection.perspectives[0], (std::array<double, 4>{45, c.aspect, 0.1, 100}));
    // Drawing goes on in a clean model-view matrix.
    EXPECT_EQ(gl.matrix_mode, GlMatrix::ModelView);
    EXPECT_TRUE(gl.model_view.identity);
    EXPECT_TRUE(gl.model_view.perspectives.empty());
  }
  EXPECT_EQ(os.calls_without_context, 0);
}

TEST_F(OGLUtilsFixture, BuildLeavesTheFixedStateInTheNewContext) {
  for (bool sets_depth_function : {true, false}) {
    SCOPED_TRACE(sets_depth_function ? "depth function set" : "depth function left");
    ogl.SetsDepthFunction = sets_depth_function;
    // Each pass needs a new window, because a form's pixel format can be set only once and a
    // second build on it would fail.
    window = os.CreateForm(Form1{}, false);
    ASSERT_TRUE(Build(false));
    const FakeGlState& gl = os.contexts[ogl.RenderContext];
    EXPECT_EQ(gl.enabled, (std::set<GlCap>{GlCap::Texture2D, GlCap::DepthTest, GlCap::Blend}));
    EXPECT_TRUE(gl.smooth_shading);
    EXPECT_EQ(gl.clear_colour, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(gl.clear_depth, 1.0);
    EXPECT_TRUE(gl.blend_src_alpha_one);
    EXPECT_EQ(gl.depth_less_equal, sets_depth_function);
    EXPECT_TRUE(gl.perspective_nicest);
    EXPECT_EQ(gl.viewport, (std::array<int, 4>{0, 0, 320, 213}));
    ogl.ReleaseGlWindow();
  }
  // Counts both passes, releases included: no GL state call was made before a context was current
  // or after it had gone.
  EXPECT_EQ(os.calls_without_context, 0);

  // Textures that fail to load leave the state unset, and the build fails.
  load_result = false;
  window = os.CreateForm(Form1{}, false);
  EXPECT_FALSE(Build(false));
  // Context handles rise and the map is sorted by them, so the last entry is the newest context.
  // It can still be read after deletion because the fake only marks it. Its empty state shows that
  // the textures are loaded before the fixed state is set.
  const FakeGlState& failed = os.contexts.rbegin()->second;
  EXPECT_TRUE(failed.deleted);
  EXPECT_TRUE(failed.enabled.empty());
  EXPECT_FALSE(failed.clear_colour.has_value());
}

TEST_F(OGLUtilsFixture, EachNewContextGetsTheSwapInterval) {
  for (int interval : {1, 0}) {
    ogl.SwapInterval = interval;
    window = os.CreateForm(Form1{}, false);
    ASSERT_TRUE(Build(false));
    EXPECT_EQ(os.contexts[ogl.RenderContext].swap_interval, interval);
    ogl.ReleaseGlWindow();
  }
}

TEST(SwapInterval, AnyValueOfTheVariableTurnsVsyncOff) {
  EXPECT_EQ(SwapIntervalFor(nullptr), 1);
  // Being set is what counts, not the value: even "0" turns vsync off.
  for (const char* value : {"", "0", "1", "yes"}) EXPECT_EQ(SwapIntervalFor(value), 0) << value;
}

// A platform where modes belong to full-screen windows (as SDL's): the display itself never
// changes mode, and only an offered mode is taken.
struct PerWindowModes : OGLUtilsFixture {
  void SetUp() override {
    // The base runs first, because it supplies the mode list, the texture hook and the window.
    OGLUtilsFixture::SetUp();
    os.traits.per_window_modes = true;
  }
};

TEST_F(PerWindowModes, FullScreenBuildPutsTheWindowInTheFirstOfferedModeAndReleaseTakesItBack) {
  ASSERT_TRUE(Build(true));
  EXPECT_TRUE(ogl.FullScreen);
  EXPECT_EQ(os.forms[window].full_screen_mode, 1);  // 800 x 600 x 16, the first of any rate
  EXPECT_FALSE(os.forms[window].fills_display);
  EXPECT_FALSE(os.forms[window].maximised);
  // The switch goes through EnterFullScreen on the form, so the fake's ChangeDisplayMode is not
  // called at all.
  EXPECT_TRUE(os.changes.empty());
  EXPECT_EQ(os.cursor_counter, -1);

  ogl.ReleaseGlWindow();
  EXPECT_FALSE(os.forms[window].full_screen_mode.has_value());
  EXPECT_TRUE(os.changes.empty());
  EXPECT_EQ(os.cursor_counter, 1);
  EXPECT_TRUE(os.messages.empty());

  // The next full-screen window goes in again, in its own mode.
  window = os.CreateForm(Form1{}, false);
  ogl.FullScreen = true;
  ASSERT_TRUE(ogl.BuildGlWindow(window, 640, 480, 16, ogl.FullScreen));
  EXPECT_EQ(os.forms[window].full_screen_mode, 0);
}

TEST_F(PerWindowModes, ADisplayAlreadyInTheModeIsFilledNotSwitched) {
  // The desktop now equals the mode that Build() asks for, so the window only has to cover it and
  // no mode is entered.
  os.desktop = {800, 600, 16, 60};
  ASSERT_TRUE(Build(true));
  EXPECT_TRUE(os.forms[window].fills_display);
  EXPECT_FALSE(os.forms[window].full_screen_mode.has_value());
  EXPECT_FALSE(os.forms[window].maximised);
}

TEST_F(PerWindowModes, OnlyAnOfferedModeIsTakenAndTheRateCountsWhenNamed) {
  struct Case {
    std::uint32_t w, h, bits, hz, fields;
    std::int32_t result;
  } cases[] = {
      {800, 600, 16, 0, kModeFields, kDispChangeSuccessful},
      {800, 600, 16, 75, kModeFieldsWithRefresh, kDispChangeSuccessful},
      {800, 600, 16, 85, kModeFieldsWithRefresh, kDispChangeBadMode},
      {800, 600, 16, 85, kModeFields, kDispChangeSuccessful},  // a rate not named is no bar
      {1280, 1024, 16, 0, kModeFields, kDispChangeBadMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.hz));
    EXPECT_EQ(ogl.ChangeDisplayMode({c.w, c.h, c.bits, c.hz, c.fields}, kCdsFullScreen), c.result);
  }
  // OGLUtils answers these requests from the enumerated list, without passing them to the
  // platform.
  EXPECT_TRUE(os.changes.empty());

  // A refused mode asks the same question as on Windows.
  os.modes = {Mode(1024, 768, 32, 60)};
  os.answers = {MessageAnswer::Yes};
  ASSERT_TRUE(Build(true));
  EXPECT_FALSE(ogl.FullScreen);
  ASSERT_EQ(os.messages.size(), 1u);
  EXPECT_EQ(os.messages[0].title, "Qora GL");
  EXPECT_FALSE(os.forms[window].full_screen_mode.has_value());
}

TEST_F(PerWindowModes, TheDesktopModeTakesEveryFullScreenWindowBack) {
  ASSERT_TRUE(Build(true));
  const GlHandle other = os.CreateForm(Form1{}, false);
  // `other` was not built, yet maximising it through `ogl` puts it in mode 1, the one the first
  // build brought into force. Two windows are then full screen, and one request for the desktop's
  // mode must take both back.
  ogl.MaximiseForm(other);
  ASSERT_EQ(os.forms[other].full_screen_mode, 1);
  EXPECT_EQ(ogl.ChangeDisplayMode(Mode(1024, 768, 32, 60), kCdsFullScreen), kDispChangeSuccessful);
  EXPECT_FALSE(os.forms[window].full_screen_mode.has_value());
  EXPECT_FALSE(os.forms[other].full_screen_mode.has_value());
  // The desktop's mode is in force again: a maximised window now fills the display.
  ogl.MaximiseForm(other);
  EXPECT_TRUE(os.forms[other].fills_display);
}

TEST_F(OGLUtilsFixture, WithoutAnOsCounterTheCursorCounterIsKeptHere) {
  os.traits.cursor_counter = false;
  ogl.HideCursor();
  EXPECT_EQ(ogl.SavedCursorCount, 0);
  EXPECT_FALSE(os.cursor_shown);
  // The platform's counter is left alone; only SetCursorShown reaches it.
  EXPECT_EQ(os.Count("ShowCursor(false)") + os.Count("ShowCursor(true)"), 0);
  ogl.RestoreCursor();
  EXPECT_TRUE(os.cursor_shown);
  // The counter ends above the saved count, as the OS's would: one more hide keeps it shown.
  EXPECT_EQ(ogl.ShowCursor(false), 0);
  // The restore ended at 1, so the first hide gives 0, which still shows the cursor, and the
  // second gives -1, which hides it.
  EXPECT_TRUE(os.cursor_shown);
  EXPECT_EQ(ogl.ShowCursor(false), -1);
  EXPECT_FALSE(os.cursor_shown);
}

TEST(MessageBoxText, CarriageReturnsBreakLinesOnEveryPlatform) {
  struct Case {
    const char* text;
    const char* line_feed_box;
  } cases[] = {
      {"By\rYour", "By\nYour"},
      {"a\r\nb", "a\r\nb"},
      {"end\r", "end\n"},
      {"\r\r", "\n\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A carriage return on its own becomes a line feed, while one already followed by a line feed
    // is kept, so "a\r\nb" does not gain a second break.
    EXPECT_EQ(LineFeedBreaks(c.text), c.line_feed_box);
    for (bool line_feed : {false, true}) {
      FakeGlOs os;
      os.traits.boxes_break_on_line_feed = line_feed;
      os.ShowMessage(c.text, "t", MessageIcon::None, MessageButtons::Ok);
      ASSERT_EQ(os.messages.size(), 1u);
      // The fake records the text as it reaches the box, so this shows that ShowMessage converts
      // it only when the trait asks for line feeds.
      EXPECT_EQ(os.messages[0].text, line_feed ? c.line_feed_box : c.text);
    }
  }
}

TEST(PixelFormatRequest, AsksForDoubleBufferedRgbaWithSixteenBitDepthAndAStencil) {
  const PixelFormatRequest r = GlWindowPixelFormat(16);
  EXPECT_EQ(r.nSize, 40);
  EXPECT_EQ(r.nVersion, 1);
  // In Windows' terms 37 is 32 + 4 + 1: OpenGL support, drawing to a window and double buffering.
  EXPECT_EQ(r.dwFlags, 37u);
  EXPECT_EQ(r.iPixelType, 0);
  EXPECT_EQ(r.cColorBits, 16);
  EXPECT_EQ(r.cDepthBits, 16);
  EXPECT_EQ(r.cStencilBits, 8);
  EXPECT_EQ(r.iLayerType, 0);
}

}  // namespace
