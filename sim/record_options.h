#pragma once
// `zerafinSIM record`'s command line: one table of options, which both parses the line and
// prints the help.

#include <string>

#include "peer/sources/recorder.h"

// Parses the arguments after the program's name (argv[0] is the mode's name itself). On a bad
// argument returns false with an error naming it; --help sets options.help, --version
// options.version.
bool ParseRecordArgs(int argc, char** argv, RecordOptions& options, std::string& error);

// The text --help prints.
std::string RecordHelp();
