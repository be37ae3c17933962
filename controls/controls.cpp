/*
 * Keeps the notches turned on a display's controls and writes the stepped values to the simulator.
 * Act and Pointer change the selection and pass turns to Turn, which adds them up in pending_;
 * nothing reaches the link until Flush. Flush reads a control's current bytes, steps them with
 * StepBytes and writes back the ranges that changed. The write then stays in awaited_ until a
 * later Flush reads it back, finds another value, or passes the deadline and reports a refusal.
 */
#include "controls/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "link/sim_link.h"
#include "link/sim_values.h"

namespace {

// Brings n into 0 to m - 1 for a negative n too, where % alone would leave a negative remainder:
// Wrap(-1, 19) is 18.
int Wrap(int n, int m) { return ((n % m) + m) % m; }
int Nibble(int n) { return n > 9 ? 0 : n; }
// The decimal value of a BCD byte, as the radio's readout decodes it.
int Pair(std::uint8_t b) { return 10 * Nibble(b >> 4) + Nibble(b & 15); }
std::uint8_t Bcd(int n) { return static_cast<std::uint8_t>(((n / 10) << 4) | (n % 10)); }

// A frequency readout: whole MHz from 100 + the high pair, the channel from the low pair (the
// kHz / 10 that the two-decimal readout shows), brought into the band.
void StepFrequency(std::array<std::uint8_t, 4>& b, int low_mhz, int high_mhz, int khz_step,
                   int outer, int inner) {
  const int channels = 1000 / khz_step;
  int mhz = std::clamp(100 + Pair(b[1]), low_mhz, high_mhz);
  // Rounds to the nearest channel, because the low pair lacks the last digit: 0x02 in 25 kHz steps
  // is (20 + 12) / 25 = 1, the 25 kHz channel, written back as 25 / 10 = 2.
  int channel = std::min((Pair(b[0]) * 10 + khz_step / 2) / khz_step, channels - 1);
  // The two knobs wrap apart: in 25 kHz steps a channel passing 975 goes to 0 without moving the
  // MHz, and 136 plus one outer notch gives 118 on a Com.
  mhz = low_mhz + Wrap(mhz - low_mhz + outer, high_mhz - low_mhz + 1);
  channel = Wrap(channel + inner, channels);
  b[1] = Bcd(mhz - 100);
  b[0] = Bcd(channel * khz_step / 10);
}

// Two octal digits of a transponder byte as a number 0-63.
int OctalPair(std::uint8_t b) { return std::min(b >> 4, 7) * 8 + std::min(b & 15, 7); }
std::uint8_t OctalByte(int n) { return static_cast<std::uint8_t>(((n / 8) << 4) | (n % 8)); }

constexpr int kAdfLowKhz = 190, kAdfHighKhz = 1799;

}  // namespace

bool ControlPlace::Contains(double px, double py) const {
  switch (shape) {
    case Shape::Rect:
      return px >= x && px < x + w && py >= y && py < y + h;
    case Shape::Circle:
      return (px - x) * (px - x) + (py - y) * (py - y) <= r * r;
    case Shape::None:
      break;
  }
  return false;
}

// ReadBytes and StepBytes see these ranges as one array, in this order, so the Adf's extension
// bytes are b[2] and b[3]. The counts may not add up to more than the four bytes the arrays hold.
std::vector<OwnedRange> OwnedRanges(ControlKind kind, std::uint32_t offset) {
  if (kind == ControlKind::Adf) return {{offset, 2}, {sim_values::kAdfExtension.offset, 2}};
  return {{offset, 2}};
}

bool HasTwoKnobs(ControlKind kind) { return kind != ControlKind::Degrees; }

std::array<std::uint8_t, 4> StepBytes(ControlKind kind, const std::array<std::uint8_t, 4>& bytes,
                                      int outer, int inner) {
  std::array<std::uint8_t, 4> b = bytes;
  switch (kind) {
    case ControlKind::Com:
      StepFrequency(b, 118, 136, 25, outer, inner);
      break;
    case ControlKind::Nav:
      StepFrequency(b, 108, 117, 50, outer, inner);
      break;
    case ControlKind::Transponder:
      // Either pair of digits turns by itself: 0x77 is 63, and one notch more wraps to 0 without a
      // carry into the other byte.
      b[1] = OctalByte(Wrap(OctalPair(b[1]) + outer, 64));
      b[0] = OctalByte(Wrap(OctalPair(b[0]) + inner, 64));
      break;
    case ControlKind::Adf: {
      // 0x034C: tens and units; 0x034D: hundreds (low nibble); 0x0356: the tenths, kept;
      // 0x0357: thousands.
      int khz = Pair(b[3]) * 1000 + Nibble(b[1] & 15) * 100 + Pair(b[0]);
      khz = std::clamp(khz, kAdfLowKhz, kAdfHighKhz);
      // 190 to 1799 is 1610 values, and going past the top comes back in at the bottom: 1750 with
      // one outer notch is (1560 + 100) % 1610 = 50, so 240.
      khz = kAdfLowKhz + Wrap(khz - kAdfLowKhz + 100 * outer + inner, kAdfHighKhz - kAdfLowKhz + 1);
      b[0] = Bcd(khz % 100);
      b[1] = static_cast<std::uint8_t>(khz / 100 % 10);
      b[3] = Bcd(khz / 1000);
      break;
    }
    case ControlKind::Degrees: {
      const int degrees = (b[0] | (b[1] << 8)) % 360;
      const int turned = Wrap(degrees + outer + inner, 360);
      b[0] = static_cast<std::uint8_t>(turned & 255);
      b[1] = static_cast<std::uint8_t>(turned >> 8);
      break;
    }
  }
  return b;
}

// The four vectors grow together, since the index returned here is used in all of them.
int ControlSet::Add(ControlDef def) {
  controls_.push_back(std::move(def));
  pending_.push_back({0, 0});
  refusal_said_.push_back(false);
  awaited_.emplace_back();
  return static_cast<int>(controls_.size()) - 1;
}

// Compares exactly, while ParseAction asks in lower case, so a name with a capital in it is not
// found from the settings.
int ControlSet::Find(const std::string& name) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void ControlSet::Select(int control) {
  if (control >= -1 && control < static_cast<int>(controls_.size())) selected_ = control;
}

void ControlSet::Turn(int control, Knob knob, int notches) {
  if (control < 0 || control >= static_cast<int>(controls_.size())) return;
  if (!HasTwoKnobs(controls_[control].kind)) knob = Knob::Inner;
  // Notches add up, so a turn up and a turn down before the next Flush cancel, and nothing is
  // written.
  pending_[control][knob == Knob::Outer ? 0 : 1] += notches;
}

// Also ends the waiting for writes already sent, so those are no longer reported as refused.
void ControlSet::Discard() {
  for (auto& p : pending_) p = {0, 0};
  for (auto& a : awaited_) a.waiting = false;
}

bool ControlSet::Pending() const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [](const std::array<int, 2>& p) { return p[0] != 0 || p[1] != 0; });
}

bool ControlSet::Act(const ControlAction& action) {
  const int before = selected_;
  const int n = static_cast<int>(controls_.size());
  if (n == 0) return false;
  switch (action.type) {
    case ControlAction::Type::Turn: {
      int control = action.control;
      if (control < 0) {
        // Turning with nothing selected turns the first control, and selects it.
        if (selected_ < 0) selected_ = 0;
        control = selected_;
      }
      Turn(control, action.knob, action.direction);
      break;
    }
    case ControlAction::Type::Select:
      Select(action.control);
      break;
    case ControlAction::Type::SelectNext:
      selected_ = selected_ < 0 ? 0 : (selected_ + 1) % n;
      break;
    case ControlAction::Type::SelectPrevious:
      selected_ = selected_ < 0 ? n - 1 : (selected_ + n - 1) % n;
      break;
  }
  return selected_ != before;
}

int ControlSet::ControlAt(double x, double y, Knob& knob) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlPlace& p = controls_[i].place;
    if (!p.Contains(x, y)) continue;
    // On a rectangle the left half is the outer knob of a two-knob control: with x 100 and w 80,
    // anything left of 140. A circle gives the inner knob. Where places overlap, the control added
    // first wins.
    knob = HasTwoKnobs(controls_[i].kind) && p.shape == ControlPlace::Shape::Rect &&
                   x < p.x + p.w / 2
               ? Knob::Outer
               : Knob::Inner;
    return static_cast<int>(i);
  }
  return -1;
}

bool ControlSet::Pointer(const InputEvent& event) {
  const int before = selected_;
  auto drag = std::find_if(drags_.begin(), drags_.end(),
                           [&](const Drag& d) { return d.finger == event.finger; });
  switch (event.kind) {
    case InputKind::Wheel: {
      Knob knob;
      const int control = ControlAt(event.x, event.y, knob);
      if (control >= 0) Turn(control, knob, event.notches);
      break;
    }
    case InputKind::PointerDown: {
      Knob knob;
      const int control = ControlAt(event.x, event.y, knob);
      // A new press by the same finger replaces its drag; a press beside the controls ends it but
      // keeps the selection.
      if (drag != drags_.end()) drags_.erase(drag);
      if (control < 0) break;
      selected_ = control;
      drags_.push_back({event.finger, control, knob, event.x, event.y, 0});
      break;
    }
    case InputKind::PointerMove: {
      if (drag == drags_.end()) break;
      // Up and to the right turn up; the display's y grows downwards.
      drag->carried += (event.x - drag->x) - (event.y - drag->y);
      drag->x = event.x;
      drag->y = event.y;
      // trunc rounds toward zero, so both directions need a full step, and the rest is carried to
      // the next move: with a step of 10, -25 gives -2 notches and leaves -5.
      const int notches = static_cast<int>(std::trunc(drag->carried / drag_step_));
      if (notches != 0) {
        drag->carried -= notches * drag_step_;
        Turn(drag->control, drag->knob, notches);
      }
      break;
    }
    case InputKind::PointerUp:
      if (drag != drags_.end()) drags_.erase(drag);
      break;
    default:
      break;
  }
  return selected_ != before;
}

void ControlSet::Flush(SimLink& link) {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const int c = static_cast<int>(i);
    if (pending_[i][0] == 0 && pending_[i][1] == 0) {
      if (awaited_[i].waiting) CheckTaken(link, c);
      continue;
    }
    FlushOne(link, c);
    // Cleared whether or not FlushOne succeeded: turns that could not be written are lost rather
    // than applied in one jump later.
    pending_[i] = {0, 0};
  }
}

bool ControlSet::ReadBytes(SimLink& link, int control, std::array<std::uint8_t, 4>& bytes) {
  const ControlDef& def = controls_[control];
  LinkResult result = kLinkOkay;
  std::uint32_t at = 0;
  bytes = {};
  for (const OwnedRange& r : OwnedRanges(def.kind, def.offset)) {
    if (!link.LinkRead(r.offset, r.count, bytes.data() + at, result)) return false;
    at += r.count;
  }
  return link.LinkProcess(result);
}

bool ControlSet::FlushOne(SimLink& link, int control) {
  const ControlDef& def = controls_[control];
  const std::vector<OwnedRange> ranges = OwnedRanges(def.kind, def.offset);
  // What the simulator holds now, so that the step starts from it (another control, the
  // simulator's own panel or a source may have changed it since the display's last read).
  std::array<std::uint8_t, 4> now{};
  if (!ReadBytes(link, control, now)) {
    awaited_[control].waiting = false;
    return false;
  }
  if (awaited_[control].waiting && now == awaited_[control].written) {
    awaited_[control].waiting = false;  // the last write was taken
    refusal_said_[control] = false;
  }
  const std::array<std::uint8_t, 4> next =
      StepBytes(def.kind, now, pending_[control][0], pending_[control][1]);
  LinkResult result = kLinkOkay;
  std::uint32_t at = 0;
  bool queued = false;
  for (const OwnedRange& r : ranges) {
    // Ranges without a change are not written: an Adf step from 350 to 351 touches the first
    // alone, while 999 to 1000 touches both.
    if (!std::equal(now.begin() + at, now.begin() + at + r.count, next.begin() + at)) {
      if (!link.LinkWrite(r.offset, r.count, next.data() + at, result)) return false;
      queued = true;
    }
    at += r.count;
  }
  if (!queued) return true;
  ++writes_;
  if (link.LinkProcess(result)) {
    // Taken once a read shows it: a simulator that passes it on answers a moment later.
    Awaited& a = awaited_[control];
    // While an earlier write is still awaited, `before` keeps the value from ahead of it, so that
    // CheckTaken can still tell an untouched value from one set by something else.
    if (!a.waiting) a.before = now;
    a.waiting = true;
    a.written = next;
    a.until_ms = link.Os().TickCount() + kTakeMs;
    return true;
  }
  awaited_[control].waiting = false;
  // A link that went down shows as no data; a refusal from a simulator still there is said.
  if (link.IsOpen()) SayRefused(control);
  return false;
}

// Runs on a Flush with no new notches for this control. Reading back the written bytes means
// success, and the old bytes are tolerated until until_ms before a refusal is said. A failed read
// ends the wait in silence.
void ControlSet::CheckTaken(SimLink& link, int control) {
  Awaited& a = awaited_[control];
  std::array<std::uint8_t, 4> now{};
  if (!ReadBytes(link, control, now)) {
    a.waiting = false;
    return;
  }
  if (now == a.written) {
    a.waiting = false;
    refusal_said_[control] = false;
  } else if (now != a.before) {
    a.waiting = false;  // something else set it meanwhile: not ours to judge
  } else if (link.Os().TickCount() >= a.until_ms) {
    a.waiting = false;
    SayRefused(control);
  }
}

// Said once per control until a write is seen to be taken, which clears the flag. Without a
// `report` the flag stays unset, so the message is not used up.
void ControlSet::SayRefused(int control) {
  if (refusal_said_[control] || !report) return;
  refusal_said_[control] = true;
  const ControlDef& def = controls_[control];
  char offset[16];
  std::snprintf(offset, sizeof offset, "0x%04X", def.offset);
  report("the simulator did not take the write of " + def.label + " (" + offset +
         "); the display shows what the simulator has");
}
