#pragma once
// The commands zerafinSIM reads on standard input while it serves: set a value, change a
// fault, quit. The parser is pure: a line becomes a command or an error naming the line.

#include <string>

#include "peer/data_area.h"
#include "peer/faults.h"
#include "sim/numbers.h"

// One line of standard input, already parsed; applying it cannot fail.
struct SimCommand {
  enum class Kind { kNothing, kSet, kFault, kQuit };
  Kind kind = Kind::kNothing;
  AreaSet set;
  Faults faults;  // the faults after the command (kFault)
};

// Parses one line against the current faults (a fault command changes one of them). A bad line
// gives false and an error; nothing is changed either way.
bool ParseSimCommand(const std::string& line, const Faults& current, SimCommand& command,
                     std::string& error);

// Applies a parsed command. Returns false for quit.
bool ApplySimCommand(const SimCommand& command, DataArea& area, Faults& faults);
