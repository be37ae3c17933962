#pragma once
// The inputs bound to a display's controls: keys, joystick buttons and hats, as the settings
// file's section of the program names them ("com1.inner.up = joystick 0 button 3",
// "course1.up = key Right"), over the display's own defaults for keys.
//
// Actions: "<control>.<outer|inner>.<up|down>" for a control with two knobs,
// "<control>.<up|down>" for one with a single knob, "<control>.select", "select.next",
// "select.previous", and "selected.<outer|inner>.<up|down>" for the selected control.
// Inputs: "key [Shift+]NAME", "joystick N button B", "joystick N hat H up|down|left|right";
// several, separated by commas.

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "forms/input_event.h"

struct IniContents;

struct InputId {
  enum class Type { Key, JoystickButton, JoystickHat } type = Type::Key;
  int code = 0;  // the key's virtual-key code, the button or the hat
  bool shift = false;
  int device = 0;
  HatDirection hat = HatDirection::Up;
  bool operator==(const InputId&) const = default;
  bool operator<(const InputId& o) const;
};

// One input as the settings write it, and back.
bool ParseInput(const std::string& text, InputId& input, std::string& error);
std::string InputText(const InputId& input);
// A setting's key as an action on `controls`.
bool ParseAction(const std::string& key, const ControlSet& controls, ControlAction& action,
                 std::string& error);
// The input a key, button or hat event is (false for the others).
bool InputOf(const InputEvent& event, InputId& input);

struct Binding {
  InputId input;
  ControlAction action;
};

// A display's bindings: its defaults, less the actions and inputs the settings bind anew.
class Bindings {
 public:
  // `defaults`: (action, inputs) pairs in the settings' own words, taken once the display has
  // added its controls (at the first Read or Find).
  Bindings(const ControlSet& controls, std::vector<std::pair<std::string, std::string>> defaults)
      : controls_(controls), defaults_(std::move(defaults)) {}
  // Reads the keys of `section` that name actions (every key with a point in its name); a bad
  // one adds a problem naming `file`, its line and its key, and keeps the defaults.
  void Read(const IniContents& contents, const std::string& section, const std::string& file,
            std::vector<std::string>& problems);
  const ControlAction* Find(const InputId& input) const;

 private:
  void TakeDefaults() const;
  const ControlSet& controls_;
  std::vector<std::pair<std::string, std::string>> defaults_;
  mutable bool defaults_taken_ = false;
  mutable std::vector<Binding> bindings_;
};

// Whether a settings key is one of the bindings' (the window settings leave these out).
bool IsBindingKey(const std::string& key);

// What a display does with its inputs: bound keys, buttons and hats act on its controls,
// pointer events turn and select them, and a joystick's arrival and its unbound inputs are said
// once on standard error (through `say`) so that a user finds the numbers to bind.
class InputRouter {
 public:
  InputRouter(ControlSet& controls, const Bindings& bindings,
              std::function<void(const std::string&)> say)
      : controls_(controls), bindings_(bindings), say_(std::move(say)) {}
  // Returns true when the selection changed.
  bool Handle(const InputEvent& event);
  // Names every key, button and hat as it comes, and what it is bound to (--list-inputs).
  bool list_all = false;

 private:
  ControlSet& controls_;
  const Bindings& bindings_;
  std::function<void(const std::string&)> say_;
  std::set<InputId> said_;
};
