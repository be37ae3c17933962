#pragma once
// Cockpit controls: the knobs of a display that change the simulator's values. One model for
// every display: a control owns a value of the simulator (its bytes and their encoding), turns
// it by its knobs' step rules within their limits, lies at a place on the display, and has the
// inputs bound to it (controls/bindings.h).
//
// Turning a knob only counts the notches; Flush, once a tick or frame, reads the control's
// bytes, steps them and writes those that changed with LinkWrite and one LinkProcess, in the
// encoding the display reads. Nothing is shown from here: the display's own next read shows the
// new value, so a write the simulator refused leaves the display as it was.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/input_event.h"

class SimLink;

// How a control's bytes read and step.
enum class ControlKind {
  Com,          // 2 BCD bytes (low, high): 118.00-136.975 MHz, outer 1 MHz, inner 25 kHz
  Nav,          // 2 BCD bytes: 108.00-117.95 MHz, outer 1 MHz, inner 50 kHz
  Transponder,  // 2 BCD bytes of octal digits 0000-7777: outer the first two, inner the last two
  Adf,          // 0x034C (2 BCD bytes) and 0x0356 (2 bytes): 190-1799 kHz, outer 100, inner 1
  Degrees,      // 2 bytes, whole degrees 0-359 wrapping, one knob of 1 degree a step
};

enum class Knob { Outer, Inner };

// Where a control lies, in the display's own units: a rectangle, or a knob's circle (x, y its
// centre, r its radius). A rectangle with two knobs turns the outer one over its left half.
struct ControlPlace {
  enum class Shape { None, Rect, Circle } shape = Shape::None;
  double x = 0, y = 0, w = 0, h = 0, r = 0;
  static ControlPlace Rect(double x, double y, double w, double h) {
    return {Shape::Rect, x, y, w, h, 0};
  }
  static ControlPlace Circle(double x, double y, double r) { return {Shape::Circle, x, y, 0, 0, r}; }
  bool Contains(double px, double py) const;
};

struct ControlDef {
  std::string name;   // its name in the settings: "com1", "course1"
  std::string label;  // its name in messages: "COM1"
  ControlKind kind = ControlKind::Degrees;
  std::uint32_t offset = 0;  // the first byte it owns (the ADF also owns 0x0356-0x0357)
  ControlPlace place;
};

// One byte range a control owns.
struct OwnedRange {
  std::uint32_t offset;
  std::uint32_t count;
};
// The ranges a control of this kind owns, from its offset: one, or two for the ADF.
std::vector<OwnedRange> OwnedRanges(ControlKind kind, std::uint32_t offset);
bool HasTwoKnobs(ControlKind kind);

// The control's bytes (its ranges one after another) after `outer` and `inner` notches (+ up,
// - down). Values outside the band are first brought to its nearest channel.
std::array<std::uint8_t, 4> StepBytes(ControlKind kind, const std::array<std::uint8_t, 4>& bytes,
                                      int outer, int inner);

// What a bound input does.
struct ControlAction {
  enum class Type { Turn, Select, SelectNext, SelectPrevious } type = Type::Turn;
  int control = -1;  // -1: the selected control
  Knob knob = Knob::Inner;
  int direction = 1;  // +1 up, -1 down
  bool operator==(const ControlAction&) const = default;
};

class ControlSet {
 public:
  // Pointer drags turn a knob one notch per `drag_step` units of movement (up or right is up).
  explicit ControlSet(double drag_step = 8.0) : drag_step_(drag_step) {}

  int Add(ControlDef def);
  const std::vector<ControlDef>& Controls() const { return controls_; }
  // The control of that name, or -1.
  int Find(const std::string& name) const;

  // The selected control (the radio draws it), -1 when none is.
  int Selected() const { return selected_; }
  void Select(int control);

  // Counts notches for the next Flush.
  void Turn(int control, Knob knob, int notches);
  // Drops the notches not yet written (the link went down).
  void Discard();
  bool Pending() const;

  // An action of a binding. Returns true when the selection changed (the display redraws it).
  bool Act(const ControlAction& action);
  // A mouse or touch event, in the same units as the places. Returns true when the selection
  // changed.
  bool Pointer(const InputEvent& event);

  // Writes the notches counted since the last Flush: for each turned control, a read of its
  // bytes, then its changed bytes with LinkWrite and one LinkProcess. A write counts as taken
  // once a read returns it; one that was refused (answered as bad, or still not there after
  // kTakeMs, while nothing else changed the value) is said once through `report`, until a
  // write of that control is taken again. While a write waits to be seen, each Flush reads the
  // control's bytes once.
  void Flush(SimLink& link);
  static constexpr std::uint64_t kTakeMs = 2000;
  std::function<void(const std::string&)> report;

  // Writes sent and refused (for tests and the closing figures).
  int Writes() const { return writes_; }

 private:
  struct Drag {
    int finger = -2;  // -2: none
    int control = -1;
    Knob knob = Knob::Inner;
    double x = 0, y = 0, carried = 0;
  };
  // A write not yet seen in a read: what it wrote, what was there before, and until when.
  struct Awaited {
    bool waiting = false;
    std::array<std::uint8_t, 4> written{}, before{};
    std::uint64_t until_ms = 0;
  };
  int ControlAt(double x, double y, Knob& knob) const;
  bool ReadBytes(SimLink& link, int control, std::array<std::uint8_t, 4>& bytes);
  bool FlushOne(SimLink& link, int control);
  void CheckTaken(SimLink& link, int control);
  void SayRefused(int control);

  double drag_step_;
  std::vector<ControlDef> controls_;
  std::vector<std::array<int, 2>> pending_;  // outer, inner notches per control
  std::vector<bool> refusal_said_;
  std::vector<Awaited> awaited_;
  std::vector<Drag> drags_;
  int selected_ = -1;
  int writes_ = 0;
};
