// `zerafinSIM relay`: serves the network from the simulator's interface module on this PC (or a
// zerafinSIM serving the link here), as a client of it.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_relay.h"
#include "sim/modes.h"
#include "sim/stop_signal.h"
#include "sim/relay_options.h"
#include "zerafin_version.h"

// Turns the parsed options into a RelayConfig, starts the relay and runs it until a stop signal
// sets the flag. Help and version return 0 before anything is set up, a refused command line
// returns 2, and a key file or relay that fails returns 1. Start has to succeed before the ports
// are printed, since these are asked of the relay and not taken from the options.
int RelayMain(int argc, char** argv) {
  RelayOptions options;
  std::string error;
  switch (ParseRelayOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case ParseOutcome::kHelp:
      std::fputs(RelayHelp().c_str(), stdout);
      return 0;
    case ParseOutcome::kVersion:
      std::printf("zerafinSIM %s\n", ZERAFIN_VERSION);
      return 0;
    case ParseOutcome::kError:
      std::fprintf(stderr, "zerafinSIM relay: %s\nTry 'zerafinSIM relay --help'.\n", error.c_str());
      return 2;
    case ParseOutcome::kRun:
      break;
  }

  net::RelayConfig config;
  config.server.host = options.listen.host;
  config.server.port = options.listen.port;
  config.server.allow = options.allow;
  // An empty host means --http was not given. The HTTP part then stays unset, which also
  // suppresses the browser line below.
  if (!options.http.host.empty()) {
    config.server.http.emplace();
    config.server.http->host = options.http.host;
    config.server.http->port = options.http.port;
    config.server.http->web_root = WebFolder();
  }
  config.server.allow_writes = options.allow_writes;
  config.window_class = options.window_class;
  config.rate_hz = options.rate_hz;
  // The key is created only when a file is named, and a file that does not load ends the program
  // instead of serving without a key.
  if (!options.key_file.empty()) {
    config.server.key.emplace();
    if (!net::LoadKeyFile(options.key_file, *config.server.key, error)) {
      std::fprintf(stderr, "zerafinSIM relay: %s\n", error.c_str());
      return 1;
    }
  }
  net::Relay relay;
  if (!relay.Start(config, error)) {
    std::fprintf(stderr, "zerafinSIM relay: %s\n", error.c_str());
    return 1;
  }
  if (!config.server.host.empty())
    std::fprintf(stderr, "zerafinSIM relay: serving the network on %s port %d\n",
                 config.server.host.c_str(), relay.Port());
  if (config.server.http)
    std::fprintf(stderr, "zerafinSIM relay: serving browsers on %s port %d from %s\n",
                 config.server.http->host.c_str(), relay.HttpPort(),
                 config.server.http->web_root.c_str());
  CatchStopSignals({SIGINT, SIGTERM});
  // Printed once the relay has started and the signals are caught. The flush gets the line out at
  // once even when stdout is a pipe.
  std::printf("ready\n");
  std::fflush(stdout);
  relay.Run(g_stop_requested, stderr);
  return 0;
}
