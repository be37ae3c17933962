#pragma once
// The start every display shares: its name on each line it writes on standard error, the
// command line (--help, --version and --list-inputs, nothing else), and a display to open
// windows on.

#include <optional>
#include <string>

struct DisplayProgramInfo {
  const char* name;     // as the user types it ("zerafinGL135")
  const char* summary;  // one line: what the program is
  const char* details;  // the rest of the help: what it shows, its keys, its files
};

// Returns the exit code to end with at once (0 after --help or --version; 2 for an argument it
// does not know; 1 when there is no display, said in one line on standard error), or nothing
// when the program goes on. The help goes to standard output, or into a message box when
// nobody reads the program's output (`has_console` false: a Windows program started from the
// desktop).
std::optional<int> StartDisplayProgram(int argc, char** argv, const DisplayProgramInfo& info,
                                       bool has_console);

// --list-inputs was given: the display names every key, joystick button and hat it is sent,
// as zerafin.ini binds them, on standard error (docs/controls.md).
bool ListingInputs();

// The help text (for tests and for the man pages, which are made from it).
std::string DisplayHelpText(const DisplayProgramInfo& info);
