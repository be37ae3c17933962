// zerafinSIM's command line and standard-input commands on arbitrary text: no crash, a refusal
// always explains itself and changes nothing, and whatever is accepted stays inside the area.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/commands.h"
#include "sim/serve_options.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SetInside(const AreaSet& s) {
  return (s.width == 1 || s.width == 2 || s.width == 4) && s.offset + s.width <= kAreaBytes &&
         (s.width == 4 || s.value < (std::uint64_t{1} << (8 * s.width)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }

  // The first line is a command line, split at spaces (empty arguments included).
  std::vector<std::string> args;
  start = 0;
  const std::string& first = lines[0];
  for (std::size_t i = 0; i <= first.size(); ++i) {
    if (i == first.size() || first[i] == ' ') {
      args.push_back(first.substr(start, i - start));
      start = i + 1;
    }
  }
  SimOptions options;
  options.window_class = "sentinel";
  std::string error;
  const ParseOutcome outcome = ParseSimOptions(args, options, error);
  if (outcome == ParseOutcome::kError) {
    Check(!error.empty());
    Check(options.window_class == "sentinel");
  } else if (outcome == ParseOutcome::kRun) {
    Check(options.window_class == kPeerClass || options.window_class == kNetworkPeerClass);
    for (const AreaSet& s : options.sets) Check(SetInside(s));
    Check(options.speed > 0);
  }

  // The other lines are commands on standard input.
  DataArea area;
  Faults faults;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    SimCommand command;
    command.kind = SimCommand::Kind::kQuit;
    error.clear();
    if (!ParseSimCommand(lines[i], faults, command, error)) {
      Check(!error.empty());
      Check(command.kind == SimCommand::Kind::kQuit);
      continue;
    }
    if (command.kind == SimCommand::Kind::kSet) Check(SetInside(command.set));
    if (!ApplySimCommand(command, area, faults)) break;
  }
  return 0;
}
