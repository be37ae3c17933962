/*
 * Turns a line of text into a SimCommand and, as a separate step, carries it out on the data area
 * and the faults. ParseSimCommand splits the line into words, picks the command by the first and
 * leaves number checks to ParseSet and ParseUnsigned. ApplySimCommand then only stores values
 * already checked, and its false result means quit, not failure.
 */
#include "sim/commands.h"

#include <cstdint>
#include <sstream>
#include <vector>

#include "common/quoted.h"

namespace {

// Splits at any run of white space, so no word is ever empty; a blank line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

bool ParseSimCommand(const std::string& line, const Faults& current, SimCommand& command,
                     std::string& error) {
  const std::vector<std::string> w = Words(line);
  // Filled in step by step and copied out only on success, so a refused line leaves the caller's
  // command as it was.
  SimCommand c;
  if (w.empty() || w[0][0] == '#') {
    command = c;
    return true;
  }
  auto wrong = [&](const std::string& usage) {
    error = "bad command '" + Quoted(line) + "' (expected " + usage + ")";
    return false;
  };
  if (w[0] == "set") {
    if (w.size() != 3 && w.size() != 4) return wrong("set OFFSET VALUE [WIDTH]");
    std::string why;
    // An empty width lets ParseSet choose one from the value.
    if (!ParseSet(w[1], w[2], w.size() == 4 ? w[3] : "", c.set, why)) {
      error = "bad command '" + Quoted(line) + "': " + why;
      return false;
    }
    c.kind = SimCommand::Kind::kSet;
  } else if (w[0] == "fault") {
    const std::string usage =
        "fault reply N, fault delay MS, fault corrupt-id, fault corrupt-terminator, "
        "fault no-answer or fault none";
    if (w.size() < 2) return wrong(usage);
    c.kind = SimCommand::Kind::kFault;
    // Starting from the current faults makes them add up: "fault delay 50" after "fault
    // corrupt-id" keeps both, until "fault none" clears them.
    c.faults = current;
    std::uint64_t n;
    if (w[1] == "reply" && w.size() == 3) {
      if (!ParseUnsigned(w[2], UINT32_MAX, n)) return wrong("fault reply N");
      c.faults.reply = static_cast<std::uintptr_t>(n);
    } else if (w[1] == "delay" && w.size() == 3) {
      if (!ParseUnsigned(w[2], 600000, n)) return wrong("fault delay MS, at most 600000");
      c.faults.delay_ms = static_cast<std::uint32_t>(n);
    } else if (w[1] == "corrupt-id" && w.size() == 2) {
      c.faults.corrupt_id = true;
    } else if (w[1] == "corrupt-terminator" && w.size() == 2) {
      c.faults.corrupt_terminator = true;
    } else if (w[1] == "no-answer" && w.size() == 2) {
      c.faults.silent = true;
    } else if (w[1] == "none" && w.size() == 2) {
      c.faults = Faults{};
    } else {
      return wrong(usage);
    }
  } else if (w[0] == "quit" && w.size() == 1) {
    c.kind = SimCommand::Kind::kQuit;
  } else {
    return wrong("set, fault or quit");
  }
  command = c;
  return true;
}

bool ApplySimCommand(const SimCommand& command, DataArea& area, Faults& faults) {
  switch (command.kind) {
    case SimCommand::Kind::kSet:
      area.Set(command.set.offset, command.set.value, command.set.width);
      break;
    case SimCommand::Kind::kFault:
      faults = command.faults;
      break;
    case SimCommand::Kind::kQuit:
      return false;
    case SimCommand::Kind::kNothing:
      break;
  }
  return true;
}
