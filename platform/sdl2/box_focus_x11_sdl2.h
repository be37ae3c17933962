#pragma once
// Keyboard focus for message boxes on an X display with no window manager to give it: while a
// box is up, a box of its title that appeared after it was asked for gets the focus whenever
// no window has it (after another program's box went, too).
#include <string>

class BoxFocusX11 {
 public:
  explicit BoxFocusX11(const std::string& title);
  ~BoxFocusX11();  // the box has been answered: stops
  BoxFocusX11(const BoxFocusX11&) = delete;
  BoxFocusX11& operator=(const BoxFocusX11&) = delete;

 private:
  struct State;
  State* state_;
};
