/*
 * Settles from the command line whether a display program runs on or ends with an exit code.
 * StartDisplayProgram sets the name for error lines, goes through the arguments in order, and
 * looks for a display last, so help and version are answered without that check. The one thing it
 * leaves behind is the flag that ListingInputs returns, which is valid once it has run.
 */
#include "forms/display_start.h"

#include <cstdio>
#include <string>

#include "common/program_name.h"
#include "forms/message_box.h"
#include "zerafin_version.h"

namespace {
// Starts false, and only StartDisplayProgram sets it.
bool listing_inputs = false;
}  // namespace

bool ListingInputs() { return listing_inputs; }

std::string DisplayHelpText(const DisplayProgramInfo& info) {
  const std::string name = info.name;
  return "Usage: " + name + " [--help | --version | --list-inputs]\n" + info.summary + "\n\n" +
         info.details +
         "\n\nOptions:\n"
         "  -h, --help     show this help and end\n"
         "      --version  show the version and end\n"
         "  --list-inputs  run, and name on standard error each joystick plugged in and every\n"
         "                 key, button and hat pressed, as zerafin.ini binds them\n"
         "\nSettings:\n"
         "  An optional settings file, zerafin.ini, has a section [" + name + "] with the\n"
         "  window's place (monitor, x, y, width, height, remember) and, for the panels, the\n"
         "  full-screen choice and frame rate. It is looked for beside the program, then in\n"
         "  the user's configuration folder; ZERAFIN_SETTINGS=FILE names another. The\n"
         "  README describes every key.\n"
         "\nEnvironment:\n"
         "  ZERAFIN_SETTINGS   the settings file to use\n"
         "  SDL_VIDEODRIVER    the video driver to use (Linux; as SDL takes it)\n";
}

std::optional<int> StartDisplayProgram(int argc, char** argv, const DisplayProgramInfo& info,
                                       bool has_console) {
  SetProgramName(info.name);
  // Information goes to standard output so that it can be piped; without a console the same text
  // goes into a message box.
  auto say = [&](const std::string& text, MessageIcon icon) {
    if (has_console) {
      std::fputs(text.c_str(), icon == MessageIcon::Information ? stdout : stderr);
      std::fflush(stdout);
    } else {
      ShowMessageBox(text, info.name, icon, MessageButtons::Ok);
    }
  };
  // The first argument that ends the program decides: "--help --bad" returns 0 and never looks at
  // the second one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      say(DisplayHelpText(info), MessageIcon::Information);
      return 0;
    }
    if (arg == "--list-inputs") {
      listing_inputs = true;
      continue;
    }
    if (arg == "--version") {
      // ZERAFIN_VERSION is joined to its neighbours by the compiler, so it must be a string
      // literal.
      say(std::string(info.name) + " (Zerafin) " ZERAFIN_VERSION "\n", MessageIcon::Information);
      return 0;
    }
    const std::string error = "unknown argument '" + arg + "'; try '" + info.name + " --help'";
    if (has_console) {
      ErrorLine(error);
    } else {
      ShowMessageBox(error, info.name, MessageIcon::Critical, MessageButtons::Ok);
    }
    return 2;
  }
  const std::string problem = DisplayProblem();
  if (!problem.empty()) {
    ErrorLine(problem);
    return 1;
  }
  return std::nullopt;
}
