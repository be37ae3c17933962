// zerafinSIM: a stand-in for the simulator interface module. It serves a data area to the
// programs' links (fed by the demo flight, a replay, FlightGear, the network or values set by
// hand), records a running peer (`record`), or serves the network from the local peer (`relay`).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/modes.h"

int main(int argc, char** argv) {
  int code;
  if (argc >= 2 && std::strcmp(argv[1], "record") == 0) {
    code = RecordMain(argc - 1, argv + 1);
#if ZERAFIN_NET
  } else if (argc >= 2 && std::strcmp(argv[1], "relay") == 0) {
    code = RelayMain(argc - 1, argv + 1);
#endif
  } else {
    code = ServeMain(std::vector<std::string>(argv + 1, argv + argc));
  }
  // Everything written reaches its pipe or file first; then the program ends without waiting
  // for the command reader, which may still be blocked on standard input, or the network's
  // threads.
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
