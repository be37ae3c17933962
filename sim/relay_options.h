#pragma once
// `zerafinSIM relay`'s command line: one table of options, which both parses the line and
// prints the help.

#include <string>
#include <vector>

#include "sim/numbers.h"
#include "sim/option_table.h"

struct RelayOptions {
  NetEndpoint listen;
  NetEndpoint http;  // browsers: the web folder's files and the protocol over a WebSocket
  std::string window_class;  // empty: either
  std::vector<std::string> allow;
  std::string key_file;
  bool allow_writes = false;
  int rate_hz = 60;
};

// Parses the arguments after the mode's name. kError sets `error` to a one-line message that
// names the bad argument, and leaves `options` as it was.
ParseOutcome ParseRelayOptions(const std::vector<std::string>& args, RelayOptions& options,
                               std::string& error);

// The text --help prints.
std::string RelayHelp();
