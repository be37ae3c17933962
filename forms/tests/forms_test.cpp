#include "forms/forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "forms/forms_os.h"

namespace {

// Records what was drawn.
struct RecordingPainter : Painter {
  std::vector<std::string> calls;
  void FillRect(const PixelRect& r, Colour c) override {
    calls.push_back("fill " + Str(r) + " " + std::to_string(c));
  }
  void DrawPicture(const Picture& p, int x, int y, const PixelRect& clip) override {
    calls.push_back("picture " + std::to_string(p.width) + "x" + std::to_string(p.height) + " at " +
                    std::to_string(x) + "," + std::to_string(y) + " clip " + Str(clip));
  }
  void DrawText(const std::string& text, const FontDesc&, Colour, Alignment, const PixelRect& box,
                const PixelRect& clip) override {
    calls.push_back("text " + text + " box " + Str(box) + " clip " + Str(clip));
  }
  static std::string Str(const PixelRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
  }
};

// A window system with a scripted event queue and a clock that moves only when told.
struct FakeFormsOs : FormsOs {
  RecordingPainter painter;
  std::deque<WindowEventInfo> events;
  std::vector<std::vector<PixelRect>> presented;  // one entry per update
  std::vector<std::string> captions;
  std::int64_t now = 1000;
  int step_ms = 10;  // how far the clock moves in each wait without an event
  bool created = false, shown = false, destroyed = false;
  std::vector<int> waits;

  bool CreateFormWindow(const Form&) override { return created = true; }
  void ShowFormWindow() override { shown = true; }
  void DestroyFormWindow() override { destroyed = true; }
  void SetWindowCaption(const std::string& c) override { captions.push_back(c); }
  Painter& BackBuffer() override { return painter; }
  void Present(const std::vector<PixelRect>& r) override { presented.push_back(r); }
  WindowEventInfo WaitEvent(int timeout_ms) override {
    waits.push_back(timeout_ms);
    if (!events.empty()) {
      auto e = events.front();
      events.pop_front();
      return e;
    }
    now += timeout_ms >= 0 ? timeout_ms : step_ms;
    return {};
  }
  std::int64_t NowMs() override { return now; }
};

// A form with a picture box holding one label, like the programs build them.
struct SmallForm {
  Form form;
  PictureBox box;
  Label label;
  Timer timer;
  SmallForm() {
    form.SetCaption("Test");
    form.SetClientSize(4800, 3615);
    box.AutoSize = true;
    box.Move(0, 0, 4830, 3630);
    label.Move(1320, 480, 975, 375);
    label.SetCaption("Label4");
    box.Add(label);
    form.Add(box);
    form.AddTimer(timer);
    timer.Interval = 50;
  }
};

TEST(FormsGeometry, TwipsBecomePixelsRelativeToTheContainer) {
  SmallForm f;
  f.box.Move(150, 300, 4830, 3630);
  EXPECT_EQ(f.label.ClientPixelRect(), (PixelRect{88 + 10, 32 + 20, 65, 25}));
  EXPECT_EQ(f.form.ClientPixelWidth(), 320);
  EXPECT_EQ(f.form.ClientPixelHeight(), 241);
  EXPECT_EQ(TwipsToPixels(7), 0);
  EXPECT_EQ(TwipsToPixels(8), 1);
}

TEST(FormsGeometry, AutoSizedPictureBoxTakesThePictureSize) {
  SmallForm f;
  Picture p;
  p.width = 320;
  p.height = 240;
  p.rgb.assign(320 * 240 * 3, 0);
  f.box.SetPicture(p);
  EXPECT_EQ(f.box.Width(), 4800);
  EXPECT_EQ(f.box.Height(), 3600);
  PictureBox fixed;
  fixed.Move(0, 0, 300, 300);
  fixed.SetPicture(p);
  EXPECT_EQ(fixed.Width(), 300);
}

TEST(FormsGeometry, AlignedTextLeft) {
  struct Case {
    Alignment a;
    int label, text, left;
  } cases[] = {{Alignment::Left, 65, 40, 0},
               {Alignment::Right, 65, 40, 25},
               {Alignment::Centre, 65, 40, 12},
               {Alignment::Centre, 65, 41, 12},
               {Alignment::Centre, 65, 80, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AlignedTextLeft(c.a, c.label, c.text), c.left);
  }
}

TEST(FormsDrawing, OnlyARealCaptionChangeAsksForDrawing) {
  SmallForm f;
  f.form.TakeDirty();
  const int changes = f.label.CaptionChanges();
  f.label.SetCaption("Label4");
  EXPECT_TRUE(f.form.Dirty().empty());
  EXPECT_EQ(f.label.CaptionChanges(), changes);
  f.label.SetCaption("118.05");
  EXPECT_EQ(f.form.TakeDirty(), (std::vector<PixelRect>{{88, 32, 65, 25}}));
  EXPECT_EQ(f.label.CaptionChanges(), changes + 1);
}

// Changes far apart stay apart (a tick of six labels must not repaint the picture between
// them); overlapping ones merge, also through a chain; too many become one; off-form parts go.
TEST(FormsDrawing, TheDirtyRegionKeepsChangesApartAndMergesOverlaps) {
  struct Case {
    const char* what;
    std::vector<PixelRect> added;
    std::vector<PixelRect> dirty;
  } cases[] = {
      {"apart", {{0, 0, 10, 10}, {100, 100, 10, 10}}, {{0, 0, 10, 10}, {100, 100, 10, 10}}},
      {"touching edges stay apart", {{0, 0, 10, 10}, {10, 0, 10, 10}},
       {{0, 0, 10, 10}, {10, 0, 10, 10}}},
      {"overlap", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
      {"a bridge merges both", {{0, 0, 10, 10}, {40, 0, 10, 10}, {5, 0, 40, 5}},
       {{0, 0, 50, 10}}},
      {"the same twice", {{88, 32, 65, 25}, {88, 32, 65, 25}}, {{88, 32, 65, 25}}},
      {"clipped to the form", {{300, 230, 50, 50}, {-10, -10, 5, 5}}, {{300, 230, 20, 11}}},
      {"nine become one",
       {{0, 0, 2, 2}, {10, 0, 2, 2}, {20, 0, 2, 2}, {30, 0, 2, 2}, {40, 0, 2, 2}, {50, 0, 2, 2},
        {60, 0, 2, 2}, {70, 0, 2, 2}, {80, 10, 2, 2}},
       {{0, 0, 82, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SmallForm f;
    f.form.TakeDirty();
    for (const PixelRect& r : c.added) f.form.AddDirty(r);
    EXPECT_EQ(f.form.TakeDirty(), c.dirty);
    EXPECT_TRUE(f.form.Dirty().empty());
  }
}

TEST(FormsDrawing, PaintDrawsTheLayersInsideTheClipOnly) {
  SmallForm f;
  Picture p;
  p.width = 320;
  p.height = 240;
  p.rgb.assign(320 * 240 * 3, 0);
  f.box.SetPicture(p);
  f.label.SetBackColor(Rgb(0, 0, 0));
  RecordingPainter painter;
  f.form.Paint(painter, {88, 32, 65, 25});
  const std::vector<std::string> expected = {
      "fill 88,32 65x25 " + std::to_string(f.form.BackColor()),
      "fill 88,32 65x25 " + std::to_string(kWindowBackground),
      "picture 320x240 at 0,0 clip 88,32 65x25",
      "fill 88,32 65x25 0",
      "text Label4 box 88,32 65x25 clip 88,32 65x25",
  };
  EXPECT_EQ(painter.calls, expected);

  // A clip away from the label draws no text; a hidden label draws nothing at all.
  painter.calls.clear();
  f.form.Paint(painter, {0, 0, 10, 10});
  EXPECT_EQ(painter.calls.size(), 3u);
  f.label.SetVisible(false);
  painter.calls.clear();
  f.form.Paint(painter, {88, 32, 65, 25});
  EXPECT_EQ(painter.calls.size(), 3u);
}

TEST(FormsTimer, TicksDoNotPileUpBehindASlowTick) {
  Timer t;
  t.Interval = 50;
  std::int64_t clock = 0;
  t.OnTimer = [&clock] { clock += 120; };  // a tick slower than the interval
  t.Arm(0);
  EXPECT_EQ(t.NextDueMs(), -1);  // not running yet
  t.SetEnabled(true);
  t.Arm(0);
  EXPECT_FALSE(t.RunIfDue(49, [&] { return clock; }));
  clock = 50;
  EXPECT_TRUE(t.RunIfDue(50, [&] { return clock; }));
  EXPECT_EQ(t.NextDueMs(), 170);  // after the slow tick, not at 100 and 150
  t.SetEnabled(true);
  t.SetEnabled(false);
  EXPECT_EQ(t.NextDueMs(), -1);
  EXPECT_FALSE(t.RunIfDue(1000, [&] { return clock; }));
}

TEST(FormsTimer, ATickCannotStartInsideItself) {
  Timer t;
  t.Interval = 50;
  t.SetEnabled(true);
  t.Arm(0);
  int depth = 0, max_depth = 0;
  t.OnTimer = [&] {
    max_depth = std::max(max_depth, ++depth);
    t.RunIfDue(1000, [] { return 1000; });  // what a nested message pump would do
    --depth;
  };
  EXPECT_TRUE(t.RunIfDue(50, [] { return 60; }));
  EXPECT_EQ(max_depth, 1);
  EXPECT_EQ(t.Ticks(), 1);
}

TEST(FormsLoop, LoadShowTicksPaintsChangesAndUnloadsOnClose) {
  SmallForm f;
  FakeFormsOs os;
  std::vector<std::string> order;
  f.form.OnLoad = [&] { order.push_back("load"); };
  f.form.OnUnload = [&] { order.push_back("unload"); };
  int tick = 0;
  f.timer.OnTimer = [&] {
    ++tick;
    // The same text on every tick but the third.
    f.label.SetCaption(tick == 3 ? "123.45" : "Label4");
    f.form.SetCaption(tick == 1 ? "Test" : "Radio");
    if (tick == 5) os.events.push_back({WindowEvent::Close});
  };
  f.form.Load();
  f.timer.SetEnabled(true);
  ASSERT_TRUE(ShowForm(f.form, os));
  EXPECT_TRUE(os.shown);
  ASSERT_EQ(os.presented.size(), 1u);  // the whole form, once, before it is shown
  EXPECT_EQ(os.presented[0], (std::vector<PixelRect>{{0, 0, 320, 241}}));
  EXPECT_TRUE(os.captions.empty());  // the window was made with it

  RunMessageLoop(f.form, os);
  EXPECT_EQ(order, (std::vector<std::string>{"load", "unload"}));
  EXPECT_EQ(tick, 5);
  EXPECT_TRUE(os.destroyed);
  EXPECT_FALSE(f.timer.Enabled());
  EXPECT_EQ(os.captions, std::vector<std::string>{"Radio"});  // set once, though set four times
  // Tick 3 changed the label and tick 4 changed it back: two label paints, nothing else.
  ASSERT_EQ(os.presented.size(), 3u);
  EXPECT_EQ(os.presented[1], (std::vector<PixelRect>{{88, 32, 65, 25}}));
  EXPECT_EQ(os.presented[2], (std::vector<PixelRect>{{88, 32, 65, 25}}));
  // The loop waited for the timer, one interval at a time.
  EXPECT_EQ(os.waits.front(), 50);
}

TEST(FormsLoop, WithoutARunningTimerTheLoopOnlyWaitsForEvents) {
  SmallForm f;
  FakeFormsOs os;
  f.timer.OnTimer = [] { FAIL() << "a disabled timer ticked"; };
  os.events = {{WindowEvent::None},
               {WindowEvent::Expose},
               {WindowEvent::Resized, 400, 300},
               {WindowEvent::Close}};
  ASSERT_TRUE(ShowForm(f.form, os));
  RunMessageLoop(f.form, os);
  EXPECT_EQ(os.waits, (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(f.form.ClientPixelWidth(), 400);
  // Shown, exposed (as it is), resized (all of it drawn again).
  ASSERT_EQ(os.presented.size(), 3u);
  EXPECT_EQ(os.presented[1], (std::vector<PixelRect>{{0, 0, 320, 241}}));
  EXPECT_EQ(os.presented[2], (std::vector<PixelRect>{{0, 0, 400, 300}}));
  EXPECT_EQ(f.timer.Ticks(), 0);
}

TEST(FormsZoom, AFormZoomedToFitDrawsEverythingScaledAndKeepsItsProportions) {
  SmallForm f;
  f.form.ZoomToFit = true;
  FakeFormsOs os;
  os.events = {{WindowEvent::Resized, 640, 482}, {WindowEvent::Close}};
  f.timer.Interval = 0;
  ASSERT_TRUE(ShowForm(f.form, os));
  os.painter.calls.clear();
  RunMessageLoop(f.form, os);
  EXPECT_EQ(f.form.Zoom(), 2.0);
  EXPECT_EQ(f.form.DevicePixelWidth(), 640);
  // The whole window again, the label's box and text at twice the size and place.
  ASSERT_FALSE(os.presented.empty());
  EXPECT_EQ(os.presented.back(), (std::vector<PixelRect>{{0, 0, 640, 482}}));
  const auto& calls = os.painter.calls;
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text Label4 box 176,64 130x50 clip 176,64 130x50"),
            calls.end());

  // A wider window: the height sets the zoom, the rest is the form's background.
  Form wide;
  wide.ZoomToFit = true;
  wide.SetClientSize(4800, 3615);
  wide.ResizedByUser(1000, 482);
  EXPECT_EQ(wide.Zoom(), 2.0);
  EXPECT_EQ(wide.ToDevice({10, 10, 5, 5}), (PixelRect{20, 20, 10, 10}));
  // Without zoom to fit a resize only gives the form more room.
  Form plain;
  plain.SetClientSize(4800, 3615);
  plain.ResizedByUser(640, 482);
  EXPECT_EQ(plain.Zoom(), 1.0);
  EXPECT_EQ(plain.ClientPixelWidth(), 640);
}

TEST(FormsZoom, ScaledPicturesKeepFlatColoursAndTheirSizeOne) {
  Picture p;
  p.width = 3;
  p.height = 2;
  p.rgb = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
  for (auto [w, h] : {std::pair{6, 4}, {7, 3}, {1, 1}, {3, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Picture s = ScalePicture(p, w, h);
    ASSERT_EQ(s.width, w);
    ASSERT_EQ(s.height, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(s.PixelColour(x, y), Rgb(10, 20, 30));
  }
  // At its own size a picture is unchanged; doubled, a left-right step stays a step at the
  // ends and blends only in the middle.
  Picture step;
  step.width = 2;
  step.height = 1;
  step.rgb = {0, 0, 0, 200, 200, 200};
  EXPECT_EQ(ScalePicture(step, 2, 1).rgb, step.rgb);
  const Picture doubled = ScalePicture(step, 4, 1);
  EXPECT_EQ(doubled.PixelColour(0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(doubled.PixelColour(3, 0), Rgb(200, 200, 200));
  EXPECT_EQ(doubled.PixelColour(1, 0), Rgb(50, 50, 50));
}

}  // namespace
