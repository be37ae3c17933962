/*
 * Turns the settings' text for keys, joystick buttons and hats into inputs and actions, and routes
 * events to a display's controls by them. ParseAction and ParseInput read the two sides of an
 * entry; TakeDefaults and Read both go through them and fill one list of bindings. InputRouter
 * makes an input of an event, looks up its action and hands that to the ControlSet, while pointer
 * events go straight there. The controls have to be in the set before the first Find, because the
 * defaults are parsed against them once.
 */
#include "controls/bindings.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <tuple>

#include "settings/settings.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  // A text of blanks alone ends here; Read relies on the empty result to skip empty inputs.
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Parts keep their blanks and may be empty. getline gives no part after a closing separator, so
// one is added: "com1.up." becomes "com1", "up" and "", which ParseAction does not take for
// "com1.up". An empty text has no parts.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  if (!s.empty() && s.back() == by) parts.push_back("");
  return parts;
}

struct KeyName {
  const char* name;
  int code;
};
// The keys the backends deliver, by the names the settings use (Windows virtual-key codes).
constexpr KeyName kKeyNames[] = {
    {"Up", 38},       {"Down", 40},      {"Left", 37},        {"Right", 39},
    {"PageUp", 33},   {"PageDown", 34},  {"Home", 36},        {"End", 35},
    {"Insert", 45},   {"Delete", 46},    {"Tab", 9},          {"Space", 32},
    {"Enter", 13},    {"Backspace", 8},  {"Numpad0", 96},     {"Numpad1", 97},
    {"Numpad2", 98},  {"Numpad3", 99},   {"Numpad4", 100},    {"Numpad5", 101},
    {"Numpad6", 102}, {"Numpad7", 103},  {"Numpad8", 104},    {"Numpad9", 105},
};

// Names match in any case. The table comes first, then a single letter or digit, whose code is its
// upper-case ASCII code ("a" gives 65), then the function keys, counted from 111 so that F1 is
// 112.
bool KeyCodeOf(const std::string& name, int& code) {
  const std::string l = Lower(name);
  for (const KeyName& k : kKeyNames) {
    if (Lower(k.name) == l) {
      code = k.code;
      return true;
    }
  }
  if (l.size() == 1 && std::isalnum(static_cast<unsigned char>(l[0]))) {
    code = std::toupper(static_cast<unsigned char>(l[0]));
    return true;
  }
  if (l.size() >= 2 && l[0] == 'f' && std::all_of(l.begin() + 1, l.end(), ::isdigit)) {
    const int n = std::stoi(l.substr(1));
    if (n >= 1 && n <= 12) {
      code = 111 + n;
      return true;
    }
  }
  return false;
}

// The reverse of KeyCodeOf, for texts shown to the user. A code without a name, such as 186, comes
// out as "code186", which KeyCodeOf does not read back.
std::string KeyNameOf(int code) {
  for (const KeyName& k : kKeyNames) {
    if (k.code == code) return k.name;
  }
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, char(code));
  if (code >= 112 && code <= 123) return std::string("F") + std::to_string(code - 111);
  return std::string("code") + std::to_string(code);
}

// The order has to match the values of HatDirection, from 0 up: ParseInput casts an index here to
// the enum, and InputText indexes with it.
constexpr const char* kHatNames[] = {"up", "right", "down", "left"};

bool Number(const std::string& s, int low, int high, int& n) {
  // Four digits at most keep stoi within an int's range, and the digit check refuses signs and
  // blanks. `n` is set even when it then fails the range test, so it counts only after true.
  if (s.empty() || s.size() > 4 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
  n = std::stoi(s);
  return n >= low && n <= high;
}

bool Direction(const std::string& s, int& direction) {
  if (s == "up") direction = 1;
  else if (s == "down") direction = -1;
  else return false;
  return true;
}

bool KnobOf(const std::string& s, Knob& knob) {
  if (s == "outer") knob = Knob::Outer;
  else if (s == "inner") knob = Knob::Inner;
  else return false;
  return true;
}

// 'TEXT' and what follows, for an error line. Built by appending: GCC 12 mistakes the
// literal + string form for an overlapping copy (-Wrestrict) in optimised builds.
std::string QuotedThen(const std::string& text, const char* rest) {
  std::string s(1, '\'');
  s += Trim(text);
  s += rest;
  return s;
}

}  // namespace

bool InputId::operator<(const InputId& o) const {
  // All five fields take part, in step with operator==: a field left out would make two different
  // inputs one entry in the router's said_, and the second would go unmentioned.
  return std::tie(type, code, shift, device, hat) < std::tie(o.type, o.code, o.shift, o.device, o.hat);
}

// The result is built in `parsed` from the lower-cased words and copied out at the end, so a
// refused text leaves `input` as it was and fills `error`.
bool ParseInput(const std::string& text, InputId& input, std::string& error) {
  const std::vector<std::string> w = Words(Lower(text));
  InputId parsed;
  if (w.size() == 2 && w[0] == "key") {
    std::string name = w[1];
    // "shift+" is six characters long; with nothing after it the prefix stays on, and KeyCodeOf
    // refuses it as a name.
    if (name.rfind("shift+", 0) == 0 && name.size() > 6) {
      parsed.shift = true;
      name = name.substr(6);
    }
    if (!KeyCodeOf(name, parsed.code)) {
      error = QuotedThen(text, "' names no key (keys: a letter, a digit, F1-F12, Up, Down, "
                               "Left, Right, PageUp, PageDown, Home, End, Insert, Delete, Tab, "
                               "Space, Enter, Backspace, Numpad0-Numpad9, each with an optional "
                               "Shift+)");
      return false;
    }
  } else if (w.size() >= 4 && w[0] == "joystick" && Number(w[1], 0, 15, parsed.device) &&
             ((w.size() == 4 && w[2] == "button" && Number(w[3], 0, 127, parsed.code)) ||
              (w.size() == 5 && w[2] == "hat" && Number(w[3], 0, 15, parsed.code)))) {
    if (w[2] == "button") {
      parsed.type = InputId::Type::JoystickButton;
    } else {
      parsed.type = InputId::Type::JoystickHat;
      const auto* hat = std::find(std::begin(kHatNames), std::end(kHatNames), w[4]);
      if (hat == std::end(kHatNames)) {
        error = QuotedThen(text, "': a hat goes up, down, left or right");
        return false;
      }
      // The position in kHatNames is the direction: "joystick 0 hat 1 left" gives device 0, code 1
      // and index 3.
      parsed.hat = static_cast<HatDirection>(hat - std::begin(kHatNames));
    }
  } else {
    error = QuotedThen(text, "' is not an input: key NAME, joystick N button B or "
                             "joystick N hat H up|down|left|right");
    return false;
  }
  input = parsed;
  return true;
}

std::string InputText(const InputId& input) {
  switch (input.type) {
    case InputId::Type::Key:
      return std::string("key ") + (input.shift ? "Shift+" : "") + KeyNameOf(input.code);
    case InputId::Type::JoystickButton:
      return std::string("joystick ") + std::to_string(input.device) + " button " +
             std::to_string(input.code);
    case InputId::Type::JoystickHat:
      return std::string("joystick ") + std::to_string(input.device) + " hat " +
             std::to_string(input.code) +
             " " + kHatNames[static_cast<int>(input.hat)];
  }
  return "";
}

// Splits the key at its points, in lower case: "COM1.Inner.Up" is "com1", "inner" and "up".
// "select.next" and "select.previous" are tested before the control names. `action` is set only on
// success; otherwise `error` is filled.
bool ParseAction(const std::string& key, const ControlSet& controls, ControlAction& action,
                 std::string& error) {
  const std::vector<std::string> p = Split(Lower(Trim(key)), '.');
  ControlAction a;
  std::string names;
  for (const ControlDef& c : controls.Controls()) names += (names.empty() ? "" : ", ") + c.name;
  const auto no_control = [&] {
    error = controls.Controls().empty()
                ? "this program has no controls to bind"
                : std::string("'") + key + "' names no control of this program (its controls: " +
                      names + ")";
    return false;
  };
  if (p.size() == 2 && p[0] == "select" && (p[1] == "next" || p[1] == "previous")) {
    if (controls.Controls().empty()) return no_control();
    a.type = p[1] == "next" ? ControlAction::Type::SelectNext : ControlAction::Type::SelectPrevious;
    action = a;
    return true;
  }
  if (p.size() < 2) return no_control();
  if (p[0] == "selected") {
    if (controls.Controls().empty()) return no_control();
    // -1 stands for whichever control is selected when the input comes; ControlSet::Act looks it
    // up then.
    a.control = -1;
  } else {
    a.control = controls.Find(p[0]);
    if (a.control < 0) return no_control();
  }
  // The test for -1 has to come first, as it must not index the controls. "selected" takes the
  // two-knob form whatever is selected later, and ControlSet::Turn treats either knob as the inner
  // one on a control with a single knob.
  const bool two = a.control < 0 || HasTwoKnobs(controls.Controls()[a.control].kind);
  // The two empty branches after this one do their work in their conditions, which store the knob
  // and the direction in `a`.
  if (p.size() == 2 && p[1] == "select" && a.control >= 0) {
    a.type = ControlAction::Type::Select;
  } else if (two && p.size() == 3 && KnobOf(p[1], a.knob) && Direction(p[2], a.direction)) {
  } else if (!two && p.size() == 2 && Direction(p[1], a.direction)) {
  } else {
    error = std::string("'") + key + "' is not an action: " +
            (two ? p[0] + ".outer.up, " + p[0] + ".inner.down, ..." +
                       (a.control >= 0 ? " or " + p[0] + ".select" : std::string())
                 : p[0] + ".up or " + p[0] + ".down");
    return false;
  }
  action = a;
  return true;
}

// Fields that a kind of event does not use get an InputId's default values, since operator==
// compares them all: a button pressed with Shift held still equals a parsed "joystick 0 button 3".
bool InputOf(const InputEvent& event, InputId& input) {
  switch (event.kind) {
    case InputKind::KeyDown:
      input = {InputId::Type::Key, event.code, event.shift, 0, HatDirection::Up};
      return true;
    case InputKind::JoystickButton:
      input = {InputId::Type::JoystickButton, event.code, false, event.device, HatDirection::Up};
      return true;
    case InputKind::JoystickHat:
      input = {InputId::Type::JoystickHat, event.code, false, event.device, event.hat};
      return true;
    default:
      return false;
  }
}

bool IsBindingKey(const std::string& key) { return key.find('.') != std::string::npos; }

void Bindings::TakeDefaults() const {
  if (defaults_taken_) return;
  // Set before the parsing and not taken back: a Find that came before the controls were added
  // would match no names, and the defaults would stay out for good.
  defaults_taken_ = true;
  for (const auto& [key, inputs] : defaults_) {
    ControlAction action;
    std::string error;
    if (!ParseAction(key, controls_, action, error)) continue;
    for (const std::string& text : Split(inputs, ',')) {
      InputId input;
      if (ParseInput(text, input, error)) bindings_.push_back({input, action});
    }
  }
}

void Bindings::Read(const IniContents& contents, const std::string& section,
                    const std::string& file, std::vector<std::string>& problems) {
  std::vector<Binding> mine;
  std::vector<ControlAction> rebound;
  for (const IniEntry& e : contents.entries) {
    if (Lower(e.section) != Lower(section) || !IsBindingKey(e.key)) continue;
    const std::string where = SettingsPlace(file, e.line) + ": " + e.key + " = " + e.value + ": ";
    ControlAction action;
    std::string error;
    if (!ParseAction(e.key, controls_, action, error)) {
      problems.push_back(where + error + "; it is left out");
      continue;
    }
    // Inputs gather here first so that an entry counts as a whole: in "key Up, key Foo" the second
    // is refused, and the first is then not bound either.
    std::vector<Binding> these;
    bool bad = false;
    for (const std::string& text : Split(e.value, ',')) {
      InputId input;
      if (Trim(text).empty()) continue;  // "com1.inner.up =" binds nothing
      if (!ParseInput(text, input, error)) {
        problems.push_back(where + error + "; " + e.key + " keeps its default");
        bad = true;
        break;
      }
      these.push_back({input, action});
    }
    if (bad) continue;
    rebound.push_back(action);
    mine.insert(mine.end(), these.begin(), these.end());
  }
  // An action bound in the file loses its defaults, and so does an input it takes.
  std::erase_if(bindings_, [&](const Binding& b) {
    return std::find(rebound.begin(), rebound.end(), b.action) != rebound.end() ||
           std::any_of(mine.begin(), mine.end(), [&](const Binding& m) { return m.input == b.input; });
  });
  // They go in front, in the order of the entries: Find takes the first match, so of two entries
  // for one input the earlier wins.
  bindings_.insert(bindings_.begin(), mine.begin(), mine.end());
}

// Gives null for an input bound to nothing. The pointer leads into bindings_, so it holds only
// until a Read changes that list.
const ControlAction* Bindings::Find(const InputId& input) const {
  TakeDefaults();
  for (const Binding& b : bindings_) {
    if (b.input == input) return &b.action;
  }
  return nullptr;
}

bool InputRouter::Handle(const InputEvent& event) {
  if (event.kind == InputKind::JoystickAttached) {
    if (say_) say_("joystick " + std::to_string(event.device) + ": " + event.text);
    return false;
  }
  InputId input;
  if (!InputOf(event, input)) return controls_.Pointer(event);
  // Shift, Ctrl and Alt alone are no inputs: Shift goes with the key it is held for.
  if (input.type == InputId::Type::Key && input.code >= 16 && input.code <= 18) return false;
  const ControlAction* action = bindings_.Find(input);
  if (list_all && say_) {
    say_(InputText(input) + (action != nullptr ? " (bound)" : " (bound to nothing)"));
  }
  if (action != nullptr) return controls_.Act(*action);
  if (list_all) return false;
  // A joystick's input that is bound to nothing is said once: the user finds its number.
  if (input.type != InputId::Type::Key && said_.insert(input).second && say_) {
    say_(InputText(input) + " is bound to nothing (bind it in zerafin.ini, e.g. " +
         (controls_.Controls().empty() ? std::string("control.up")
                                       : controls_.Controls()[0].name +
                                             (HasTwoKnobs(controls_.Controls()[0].kind)
                                                  ? ".inner.up"
                                                  : ".up")) +
         " = " + InputText(input) + ")");
  }
  return false;
}
