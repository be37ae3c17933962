// `zerafinSIM record`: samples offsets of a running peer through the link into a recording.

#include <csignal>
#include <fstream>
#include <iostream>

#include "link/sim_link.h"
#include "peer/sources/recorder.h"
#include "sim/modes.h"
#include "sim/stop_signal.h"
#include "sim/record_options.h"
#include "zerafin_version.h"

// Parses the command line, creates the output file, opens the link and samples until RunRecorder
// returns, whose result becomes the exit code. A refused command line exits with 2, a file or link
// that cannot be opened with 1. The file comes before the link, so an older recording at that path
// is already emptied when the link fails to open.
int RecordMain(int argc, char** argv) {
  RecordOptions options;
  std::string error;
  if (!ParseRecordArgs(argc, argv, options, error)) {
    std::cerr << "zerafinSIM record: " << error << "\nTry 'zerafinSIM record --help'.\n";
    return 2;
  }
  if (options.version) {
    std::cout << "zerafinSIM " << ZERAFIN_VERSION << "\n";
    return 0;
  }
  if (options.help) {
    std::cout << RecordHelp();
    return 0;
  }
  std::ofstream out(options.out_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "zerafinSIM record: cannot create " << options.out_path << "\n";
    return 1;
  }
  SimLink& link = ProcessLink();
  link.LinkReset();
  LinkResult result = kLinkOkay;
  if (!link.LinkOpen(0, result)) {
    std::cerr << "zerafinSIM record: cannot open the link to a running peer: "
              << ResultMessages[result % kLinkResultCount] << "\n";
    return 1;
  }
  // RunRecorder gets the flag's address, so it can see a stop requested while it is sampling.
  CatchStopSignals({SIGINT});
  int code = RunRecorder(link, options, out, std::cerr, &g_stop_requested);
  link.LinkClose();
  std::cerr << "zerafinSIM record: wrote " << options.out_path << "\n";
  return code;
}
