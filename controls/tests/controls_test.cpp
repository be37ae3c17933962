/*
 * Checks the controls from the bytes up: StepBytes alone against a table, then a ControlSet
 * flushed through a SimLink over a fake link layer, then binding text, the settings section and
 * the router, and last the joystick edge detection. The fixture's fake holds the simulator's bytes
 * in `area`, logs writes in `writes`, counts round trips in `exchanges` and has a clock the tests
 * move by hand. A typical test turns a knob, calls Flush, and looks at those. Because a write is
 * judged by later reads, the order and number of Flush calls is itself part of what is tested.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "controls/bindings.h"
#include "controls/controls.h"
#include "forms/joystick_edges.h"
#include "link/sim_link.h"
#include "peer/testing/fake_peer_link_os.h"
#include "settings/settings.h"

namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Every step rule at its wraps and limits, from the bytes the simulator holds.
TEST(ControlSteps, EachKindStepsWrapsAndKeepsItsBand) {
  // Byte pairs are low byte first, so {0x02, 0x18} is 118.02, the two-decimal form of 118.025. The
  // ADF's second pair holds tenths, then thousands: {0x99, 0x07, 0x05, 0x01} is 1799.5 kHz.
  // Degrees are plain binary: 359 is 0x0167, hence {0x67, 0x01}. Bytes a kind does not use are
  // zero on both sides, since the whole array is compared.
  const struct {
    const char* what;
    ControlKind kind;
    Bytes before;
    int outer, inner;
    Bytes after;
  } cases[] = {
      {"COM 118.00 up one channel", ControlKind::Com, {0x00, 0x18}, 0, 1, {0x02, 0x18}},
      {"COM 118.02 up: 118.050", ControlKind::Com, {0x02, 0x18}, 0, 1, {0x05, 0x18}},
      {"COM 118.00 down wraps the kHz only", ControlKind::Com, {0x00, 0x18}, 0, -1, {0x97, 0x18}},
      {"COM 136.97 up wraps to 136.00", ControlKind::Com, {0x97, 0x36}, 0, 1, {0x00, 0x36}},
      {"COM outer 136 up wraps to 118", ControlKind::Com, {0x50, 0x36}, 1, 0, {0x50, 0x18}},
      {"COM 8 notches coalesced", ControlKind::Com, {0x00, 0x24}, -2, 8, {0x20, 0x22}},
      {"COM below the band comes into it", ControlKind::Com, {0x00, 0x00}, 0, 1, {0x02, 0x18}},
      {"NAV 108.00 up 50 kHz", ControlKind::Nav, {0x00, 0x08}, 0, 1, {0x05, 0x08}},
      {"NAV 117.95 up wraps the kHz", ControlKind::Nav, {0x95, 0x17}, 0, 1, {0x00, 0x17}},
      {"NAV outer 108 down wraps to 117", ControlKind::Nav, {0x30, 0x08}, -1, 0, {0x30, 0x17}},
      {"transponder 1200 inner down", ControlKind::Transponder, {0x00, 0x12}, 0, -1, {0x77, 0x12}},
      {"transponder 7777 both up", ControlKind::Transponder, {0x77, 0x77}, 1, 1, {0x00, 0x00}},
      {"transponder 1707 inner up: 1710", ControlKind::Transponder, {0x07, 0x17}, 0, 1, {0x10, 0x17}},
      {"ADF 190 down wraps to 1799", ControlKind::Adf, {0x90, 0x01, 0x05, 0x00}, 0, -1,
       {0x99, 0x07, 0x05, 0x01}},
      {"ADF 1799 up wraps to 190", ControlKind::Adf, {0x99, 0x07, 0x00, 0x01}, 0, 1,
       {0x90, 0x01, 0x00, 0x00}},
      {"ADF 350 outer up: 450, tenths kept", ControlKind::Adf, {0x50, 0x03, 0x05, 0x00}, 1, 0,
       {0x50, 0x04, 0x05, 0x00}},
      {"ADF 999 up: 1000", ControlKind::Adf, {0x99, 0x09, 0x00, 0x00}, 0, 1, {0x00, 0x00, 0x00, 0x01}},
      {"course 359 up wraps to 0", ControlKind::Degrees, {0x67, 0x01}, 0, 1, {0x00, 0x00}},
      {"course 0 down wraps to 359", ControlKind::Degrees, {0x00, 0x00}, 0, -1, {0x67, 0x01}},
      {"course 400 read as 40", ControlKind::Degrees, {0x90, 0x01}, 0, 1, {41, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StepBytes(c.kind, c.before, c.outer, c.inner), c.after);
  }
}

// Three controls of differing shape: COM1 with two knobs and one byte range, the ADF with two
// ranges, and a course with one knob on a circle. Their numbers are 0, 1 and 2, in the order they
// are added. `os` is declared before `link`, which is built on it and so is destroyed first.
class ControlsOverFake : public ::testing::Test {
 protected:
  void SetUp() override {
    LinkResult r;
    ASSERT_TRUE(link.LinkOpen(0, r));
    // Whatever opening the link may have written is dropped, so the tests can count from zero.
    os.writes.clear();
    com1 = controls.Add({"com1", "COM1", ControlKind::Com, 0x034E, ControlPlace::Rect(88, 32, 65, 25)});
    adf = controls.Add({"adf", "ADF", ControlKind::Adf, 0x034C, ControlPlace::Rect(216, 184, 65, 25)});
    course1 = controls.Add({"course1", "C1", ControlKind::Degrees, 0x0C4E, ControlPlace::Circle(20, 200, 10)});
    controls.report = [this](const std::string& text) { said.push_back(text); };
    // Starting values: COM1 118.00 from its two BCD bytes, course 90 in plain binary, ADF 350 as
    // BCD 0x0350.
    os.area.SetU8(0x034F, 0x18);
    os.area.SetU8(0x034E, 0x00);
    os.area.SetU16(0x0C4E, 90);
    os.area.SetU16(0x034C, 0x0350);
  }
  FakePeerLinkOs os;
  SimLink link{os};
  ControlSet controls;
  int com1 = 0, adf = 0, course1 = 0;
  std::vector<std::string> said;
};

TEST_F(ControlsOverFake, NotchesBetweenFlushesBecomeOneWriteInTheReadoutsEncoding) {
  // Five notches up and two down leave three: 118.00 plus 3 x 25 kHz is 118.075, sent as 0x07
  // because the last digit is not stored.
  for (int i = 0; i < 5; ++i) controls.Turn(com1, Knob::Inner, 1);
  controls.Turn(com1, Knob::Inner, -2);
  controls.Turn(course1, Knob::Inner, 1);
  const int exchanges = os.exchanges;
  controls.Flush(link);
  // A read and a write for each control turned.
  EXPECT_EQ(os.exchanges - exchanges, 4);
  ASSERT_EQ(os.writes.size(), 2u);
  EXPECT_EQ(os.writes[0].offset, 0x034Eu);
  EXPECT_EQ(os.writes[0].bytes, (std::vector<std::uint8_t>{0x07, 0x18}));  // 118.075
  EXPECT_EQ(os.writes[1].offset, 0x0C4Eu);
  EXPECT_EQ(os.writes[1].bytes, (std::vector<std::uint8_t>{91, 0}));
  EXPECT_EQ(os.area.GetU16(0x0C4E), 91);
  // The next flush reads each once to see the write taken; after that, nothing turned,
  // nothing on the wire.
  controls.Flush(link);
  // Two more exchanges, one read for each of the two awaited writes. The reads return what was
  // written, so the waiting ends and the later flushes cost nothing.
  EXPECT_EQ(os.exchanges - exchanges, 6);
  controls.Flush(link);
  controls.Flush(link);
  EXPECT_EQ(os.exchanges - exchanges, 6);
  EXPECT_TRUE(said.empty());
}

TEST_F(ControlsOverFake, WritesOnlyTheRangesThatChanged) {
  controls.Turn(adf, Knob::Inner, 1);  // 350 -> 351: the thousands stay
  controls.Flush(link);
  ASSERT_EQ(os.writes.size(), 1u);
  EXPECT_EQ(os.writes[0].offset, 0x034Cu);
  EXPECT_EQ(os.writes[0].bytes, (std::vector<std::uint8_t>{0x51, 0x03}));
  // The simulator's value moves under the control. The next step must start from these bytes, read
  // afresh, and not from the 351 written before.
  os.area.SetU16(0x034C, 0x0999);
  controls.Turn(adf, Knob::Inner, 1);  // 999 -> 1000
  controls.Flush(link);
  // Going from 999 to 1000 changes both ranges: 0x034C becomes 0x0000, and the high byte at 0x0356
  // takes the 1. Each range is a write of its own, hence two more.
  ASSERT_EQ(os.writes.size(), 3u);
  EXPECT_EQ(os.writes[1].offset, 0x034Cu);
  EXPECT_EQ(os.writes[2].offset, 0x0356u);
  EXPECT_EQ(os.writes[2].bytes, (std::vector<std::uint8_t>{0x00, 0x01}));
  // Up and down again: nothing changes, nothing is written.
  controls.Turn(com1, Knob::Outer, 1);
  // The notches cancel before the flush, so the stepped bytes equal those read.
  controls.Turn(com1, Knob::Outer, -1);
  controls.Flush(link);
  EXPECT_EQ(os.writes.size(), 3u);
}

TEST_F(ControlsOverFake, ARefusedWriteChangesNothingAndIsSaidOnceUntilOneIsTaken) {
  // Refuses by the offset where a write starts, so only COM1's is turned down.
  os.refuses_write = [](std::uint32_t offset, std::uint32_t) { return offset == 0x034E; };
  for (int i = 0; i < 3; ++i) {
    controls.Turn(com1, Knob::Inner, 1);
    controls.Flush(link);
  }
  EXPECT_EQ(os.area.GetU8(0x034E), 0x00);
  // Three refusals in a row give one message.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("did not take the write of COM1 (0x034E)"), std::string::npos);
  EXPECT_TRUE(link.IsOpen());
  os.refuses_write = nullptr;
  controls.Turn(com1, Knob::Inner, 1);
  controls.Flush(link);
  // One notch above 118.00, not four: the notches of the refused flushes were spent with them. Had
  // they been kept, this would be 118.100 and the byte 0x10.
  EXPECT_EQ(os.area.GetU8(0x034E), 0x02);
  os.refuses_write = [](std::uint32_t, std::uint32_t) { return true; };
  controls.Turn(com1, Knob::Inner, 1);
  // This flush first reads back the 0x02 of the write before, which counts as taken and lets a
  // refusal be said again. The new refusal is therefore the second message.
  controls.Flush(link);
  EXPECT_EQ(said.size(), 2u);
}

// A simulator that answers the write but keeps its value (a server without --allow-writes, a
// source that refused it) is found out by the reads after it; one that changes the value
// otherwise meanwhile is not blamed.
TEST_F(ControlsOverFake, AWriteNeverSeenInAReadIsSaidOnceAfterItsTime) {
  bool keep = true;
  // Runs after the fake has processed a request and puts 90 back, so the write of 91 is answered
  // as good and yet never shows in a read.
  os.after_processing = [&](std::uint8_t*) {
    if (keep) os.area.SetU16(0x0C4E, 90);
  };
  controls.Turn(course1, Knob::Inner, 1);
  controls.Flush(link);
  ASSERT_EQ(os.writes.size(), 1u);
  for (int i = 0; i < 5; ++i) controls.Flush(link);
  EXPECT_TRUE(said.empty());  // not yet: it may be on its way
  // The clock moves by hand: the five flushes above all fall inside the waiting time, and this
  // step takes the next one to its end.
  os.now_ms += ControlSet::kTakeMs;
  controls.Flush(link);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("did not take the write of C1 (0x0C4E)"), std::string::npos) << said[0];
  const int exchanges = os.exchanges;
  controls.Flush(link);
  EXPECT_EQ(os.exchanges, exchanges);  // no more reads once it is judged
  // Changed by something else meanwhile: nothing is said.
  controls.Turn(course1, Knob::Inner, 1);
  controls.Flush(link);
  os.after_processing = nullptr;
  // 200 is neither the 91 that was written nor the 90 that stood there before it.
  os.area.SetU16(0x0C4E, 200);
  os.now_ms += ControlSet::kTakeMs;
  controls.Flush(link);
  EXPECT_EQ(said.size(), 1u);
  keep = false;
}

TEST_F(ControlsOverFake, PointerWheelHalvesClicksAndDrags) {
  // The wheel over the left half turns the outer knob, over the right half the inner one.
  InputEvent wheel{.kind = InputKind::Wheel, .notches = 1, .x = 100, .y = 40};
  // COM1 spans x 88 to 153, so its halves meet at 120.5: x 100 is the outer knob and x 140 the
  // inner one. The result is false because the wheel turns a knob without selecting its control.
  EXPECT_FALSE(controls.Pointer(wheel));
  wheel.x = 140;
  wheel.notches = -1;
  controls.Pointer(wheel);
  wheel.x = 300;  // over nothing
  controls.Pointer(wheel);
  controls.Flush(link);
  ASSERT_EQ(os.writes.size(), 1u);
  // Outer up makes 119.00, and inner down wraps the kHz to .975 without borrowing from the MHz:
  // 119.975, stored as 0x97 and 0x19. The notch over nothing added no write.
  EXPECT_EQ(os.writes[0].bytes, (std::vector<std::uint8_t>{0x97, 0x19}));
  // A click selects; a drag upwards from the knob turns it one notch per 8 units.
  EXPECT_TRUE(controls.Pointer({.kind = InputKind::PointerDown, .x = 20, .y = 200, .finger = 3}));
  EXPECT_EQ(controls.Selected(), course1);
  // Movement is carried over between events: 10 units give one notch and leave 2, then 15 more
  // make 17, two notches with 1 left. That is 3 in all, so 90 becomes 93. The second move ends
  // outside the circle and still counts, as the drag stays with its finger.
  controls.Pointer({.kind = InputKind::PointerMove, .x = 20, .y = 190, .finger = 3});
  controls.Pointer({.kind = InputKind::PointerMove, .x = 20, .y = 175, .finger = 3});
  controls.Pointer({.kind = InputKind::PointerUp, .x = 20, .y = 175, .finger = 3});
  // Comes after the finger was lifted and must turn nothing; its 75 units would otherwise add nine
  // notches.
  controls.Pointer({.kind = InputKind::PointerMove, .x = 20, .y = 100, .finger = 3});
  controls.Flush(link);
  EXPECT_EQ(os.area.GetU16(0x0C4E), 93);
}

TEST_F(ControlsOverFake, DiscardedNotchesAreNeverWritten) {
  controls.Turn(com1, Knob::Inner, 4);
  controls.Discard();
  controls.Flush(link);
  EXPECT_TRUE(os.writes.empty());
  // With the link down the read fails at once and nothing is written.
  link.LinkClose();
  controls.Turn(com1, Knob::Inner, 1);
  controls.Flush(link);
  EXPECT_TRUE(os.writes.empty());
  // Notches are used up even when the read fails, so they do not pile up and jump the value when
  // the link returns.
  EXPECT_FALSE(controls.Pending());
}

TEST(Bindings, InputsAndActionsParseAndPrintBack) {
  ControlSet controls;
  controls.Add({"com1", "COM1", ControlKind::Com, 0x034E, {}});
  controls.Add({"course1", "C1", ControlKind::Degrees, 0x0C4E, {}});
  // Each text is already in the form InputText prints, so parsing and printing must give back the
  // very same string.
  for (const char* text : {"key Up", "key Shift+Tab", "key F3", "key A", "key Numpad7",
                           "joystick 0 button 3", "joystick 2 hat 0 left"}) {
    SCOPED_TRACE(text);
    InputId input;
    std::string error;
    ASSERT_TRUE(ParseInput(text, input, error)) << error;
    EXPECT_EQ(InputText(input), text);
  }
  for (const char* bad : {"key", "key Hyper", "joystick x button 1", "joystick 0 button",
                          "joystick 0 hat 0 sideways", "mouse 1", "joystick 99 button 1"}) {
    SCOPED_TRACE(bad);
    InputId input;
    std::string error;
    EXPECT_FALSE(ParseInput(bad, input, error));
    EXPECT_FALSE(error.empty());
  }
  // Control numbers follow the order of Add: com1 is 0, course1 is 1, and -1 stands for the
  // selected control. Equality covers every field, so an action without a knob or direction must
  // leave those at their defaults, Inner and 1. A control with two knobs must have one named
  // ("com1.up" fails), and a control with one knob must not ("course1.inner.up" fails).
  const struct {
    const char* key;
    bool ok;
    ControlAction action;
  } actions[] = {
      {"com1.inner.up", true, {ControlAction::Type::Turn, 0, Knob::Inner, 1}},
      {"COM1.Outer.Down", true, {ControlAction::Type::Turn, 0, Knob::Outer, -1}},
      {"course1.up", true, {ControlAction::Type::Turn, 1, Knob::Inner, 1}},
      {"com1.select", true, {ControlAction::Type::Select, 0, Knob::Inner, 1}},
      {"selected.outer.up", true, {ControlAction::Type::Turn, -1, Knob::Outer, 1}},
      {"select.previous", true, {ControlAction::Type::SelectPrevious, -1, Knob::Inner, 1}},
      {"com1.up", false, {}},
      {"course1.inner.up", false, {}},
      {"nav9.inner.up", false, {}},
      {"com1.inner.sideways", false, {}},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.key);
    ControlAction action;
    std::string error;
    EXPECT_EQ(ParseAction(a.key, controls, action, error), a.ok) << error;
    if (a.ok) {
      EXPECT_EQ(action, a.action);
    }
  }
}

TEST(Bindings, TheFileReplacesDefaultsAndReportsBadLinesByFileLineAndKey) {
  ControlSet controls;
  controls.Add({"com1", "COM1", ControlKind::Com, 0x034E, {}});
  controls.Add({"nav1", "NAV1", ControlKind::Nav, 0x0350, {}});
  Bindings bindings(controls, {{"selected.inner.up", "key Up"}, {"selected.inner.down", "key Down"}});
  IniContents ini;
  // The last field is the line number that messages quote. The first entry is a key for the
  // window's place in the same section and must not be reported as a bad binding. The third takes
  // an input that a default already uses.
  ini.entries = {
      {"ZerafinRADIO", "x", "10", 2},
      {"ZerafinRADIO", "com1.inner.up", "joystick 0 button 3, key W", 3},
      {"ZerafinRADIO", "nav1.inner.down", "key Down", 4},
      {"ZerafinRADIO", "nav1.outer.up", "joystick 0 knob 1", 5},
      {"ZerafinRADIO", "adf.inner.up", "key Q", 6},
      {"zerafinGLVOR", "course1.up", "key Right", 7},
  };
  std::vector<std::string> problems;
  bindings.Read(ini, "ZerafinRADIO", "zerafin.ini", problems);
  ASSERT_EQ(problems.size(), 2u);
  // rfind with position 0 tests the beginning of the text only, so the reason after the colon may
  // be worded freely.
  EXPECT_EQ(problems[0].rfind("zerafin.ini, line 5: nav1.outer.up = joystick 0 knob 1: ", 0), 0u)
      << problems[0];
  EXPECT_EQ(problems[1].rfind("zerafin.ini, line 6: adf.inner.up = key Q: ", 0), 0u) << problems[1];
  // Looks up the bound action by the input's text; a null result means that nothing is bound to
  // it.
  const auto find = [&](const char* text) {
    InputId input;
    std::string error;
    EXPECT_TRUE(ParseInput(text, input, error));
    return bindings.Find(input);
  };
  ASSERT_NE(find("joystick 0 button 3"), nullptr);
  EXPECT_EQ(find("joystick 0 button 3")->control, 0);
  ASSERT_NE(find("key W"), nullptr);
  EXPECT_EQ(find("key Up")->control, -1);            // a default not bound anew stays
  EXPECT_EQ(find("key Down")->control, 1);           // the file takes the input from the default
  EXPECT_EQ(find("key Right"), nullptr);             // another program's section
}

TEST(Bindings, TheRouterActsOnBoundInputsAndNamesUnboundJoystickInputsOnce) {
  ControlSet controls;
  controls.Add({"com1", "COM1", ControlKind::Com, 0x034E, {}});
  controls.Add({"com2", "COM2", ControlKind::Com, 0x3118, {}});
  Bindings bindings(controls, {{"select.next", "key Tab"}, {"select.previous", "key Shift+Tab"}});
  std::vector<std::string> said;
  InputRouter router(controls, bindings, [&](const std::string& s) { said.push_back(s); });
  // Code 9 is the Tab key. With nothing selected, select.next goes to the first control, and true
  // reports that the selection changed.
  EXPECT_TRUE(router.Handle({.kind = InputKind::KeyDown, .code = 9}));
  EXPECT_EQ(controls.Selected(), 0);
  // Shift makes this a different input from plain Tab. Going back from the first control wraps to
  // the last, number 1.
  EXPECT_TRUE(router.Handle({.kind = InputKind::KeyDown, .code = 9, .shift = true}));
  EXPECT_EQ(controls.Selected(), 1);
  router.Handle({.kind = InputKind::JoystickAttached, .device = 0, .text = "Board (32 buttons, 1 hat)"});
  // Three presses of the same unbound button, of which only the first is named. The unbound key
  // after them is not mentioned at all, which leaves two messages with the one for plugging in.
  for (int i = 0; i < 3; ++i) router.Handle({.kind = InputKind::JoystickButton, .code = 5});
  router.Handle({.kind = InputKind::KeyDown, .code = 'Q'});
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "joystick 0: Board (32 buttons, 1 hat)");
  EXPECT_EQ(said[1].rfind("joystick 0 button 5 is bound to nothing", 0), 0u) << said[1];
  // --list-inputs: every key, button and hat as it comes (Shift only with its key).
  said.clear();
  router.list_all = true;
  // Shift going down by itself is not listed; it shows up as part of the next key's name.
  router.Handle({.kind = InputKind::KeyDown, .code = 16, .shift = true});
  router.Handle({.kind = InputKind::KeyDown, .code = 9, .shift = true});
  // Already named once above, and listed again because list_all reports every press.
  router.Handle({.kind = InputKind::JoystickButton, .code = 5});
  EXPECT_EQ(said, (std::vector<std::string>{"key Shift+Tab (bound)",
                                            "joystick 0 button 5 (bound to nothing)"}));
}

// A polled joystick (Windows): each button that went down is one press, a held one is not
// pressed again, and the hat's new direction is one push.
TEST(JoystickEdges, PressesAndHatPushesBetweenTwoLooks) {
  // Angles are in hundredths of a degree, and each direction covers the quarter circle centred on
  // it, including its lower edge: 4499 is still up (0) while 4500 is right (1), and 31500 is up
  // again. Values from 36000 on are no direction and give -1.
  const struct {
    std::uint32_t pov;
    int hat;
  } povs[] = {{0, 0}, {9000, 1}, {18000, 2}, {27000, 3}, {31500, 0}, {4499, 0}, {4500, 1},
              {65535, -1}, {36000, -1}};
  for (const auto& p : povs) {
    SCOPED_TRACE(p.pov);
    EXPECT_EQ(HatOfPov(p.pov), p.hat);
  }
  std::vector<InputEvent> out;
  // Buttons 0 and 2 were down, and now 1, 2 and 3 are. Button 2 is held and button 0 was let go,
  // so only 1 and 3 are presses, in rising order, followed by the hat's move from centre to right.
  JoystickEdges(2, {0b0101, -1}, {0b1110, 1}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].kind, InputKind::JoystickButton);
  EXPECT_EQ(out[0].code, 1);
  EXPECT_EQ(out[1].code, 3);
  EXPECT_EQ(out[1].device, 2);
  EXPECT_EQ(out[2].kind, InputKind::JoystickHat);
  EXPECT_EQ(out[2].hat, HatDirection::Right);
  out.clear();
  JoystickEdges(2, {0b1110, 1}, {0b1110, 1}, out);  // held: nothing new
  JoystickEdges(2, {0b1110, 1}, {0, -1}, out);      // let go: nothing
  EXPECT_TRUE(out.empty());
}

}  // namespace
