#pragma once
// The running program's name, and the lines it writes on standard error: each begins with the
// name ("zerafinGL135: ..."), so a terminal or a log that several programs share says who
// wrote what. Set once at the start of main; before that the lines go out without a name.

#include <cstdio>
#include <string>
#include <utility>

#include "common/lines.h"

inline std::string& ProgramNameStorage() {
  static std::string name;
  return name;
}

inline void SetProgramName(std::string name) { ProgramNameStorage() = std::move(name); }
inline const std::string& ProgramName() { return ProgramNameStorage(); }

// "name: " and the text, then a line end, written at once.
inline void ErrorLine(const std::string& text) {
  const std::string& name = ProgramName();
  std::string line = name.empty() ? text : name + ": " + text;
  line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// Each line of `text` as ErrorLine writes it (a text of several lines, such as a box's).
inline void ErrorLines(const std::string& text) {
  for (const std::string& line : Lines(text)) ErrorLine(line);
}
