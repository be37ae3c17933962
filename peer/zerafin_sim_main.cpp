// zerafinSIM: a stand-in for the simulator interface module. It serves a data area to the
// programs' links, fed by the demo flight, a replay, FlightGear, or values set by hand.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer/options.h"
#include "peer/peer_server.h"
#include "peer/sim_peer.h"
#include "peer/sources.h"
#include "peer/sources/udp_receiver.h"
#include "peer/sources/xplane.h"
#include "zerafin_version.h"
#if ZERAFIN_NET
#include "peer/net/net_access.h"
#include "peer/net/net_peer.h"
#include "peer/net/net_relay.h"
#include "peer/sources/recorder.h"
#endif

namespace {

volatile std::sig_atomic_t stop_requested = 0;

// Only sets the flag, since little else is allowed in a signal handler. Serve's loop sees it once
// the current ServeFor returns.
extern "C" void OnStopSignal(int) { stop_requested = 1; }

// Lines of standard input, read on their own thread so serving never waits for them.
class CommandQueue {
 public:
  // The thread ends at the end of input; the queue then merely stays empty and serving goes on.
  void Start() {
    std::thread([this] {
      for (std::string line; std::getline(std::cin, line);) {
        // Taken only after getline has returned, so Take is not held up while the reader waits for
        // input.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
      }
    }).detach();
  }
  // Hands out lines in the order they were read and never waits for input; false leaves `line` as
  // it was.
  bool Take(std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

// Who may send a feed's packets (`what`: "FlightGear packet"): the --allow blocks, loopback
// alone when none is given; a refused sender is logged with its address, at a limited rate.
// Empty `error` on success.
UdpSenderCheck FeedSenderCheck(const SimOptions& options, const std::string& what,
                               std::string& error) {
  error.clear();
#if ZERAFIN_NET
  // The returned check outlives this call, so it shares ownership of the list and the refusal log.
  auto allow = std::make_shared<net::AllowList>();
  if (!allow->Set(options.net.allow, error)) {
    error = "--allow: " + error;
    // The caller still gets a check it can call, one that refuses everybody.
    return [](const std::string&, int) { return false; };
  }
  auto refusals = std::make_shared<net::RefusalLog>(stderr);
  return [allow, refusals, what](const std::string& address, int port) {
    // The address alone decides; the port only appears in the logged refusal.
    if (allow->Allows(address)) return true;
    refusals->Note(DescribeUdpSender(UdpSender{address, port}), what + " not in --allow");
    return false;
  };
#else
  // Without networking a feed hears this machine only.
  (void)what;
  if (!options.net.allow.empty() || options.flightgear_host != "127.0.0.1") {
    error = "this zerafinSIM is built without networking: --flightgear takes a PORT only";
  }
  return [](const std::string& address, int) {
    return address == "127.0.0.1" || address == "::1";
  };
#endif
}

// Returns 1 when set-up or serving fails and 0 after a normal stop; main makes this the exit
// status.
int Serve(const SimOptions& options) {
  std::FILE* log = nullptr;
  if (options.log_path == "-") {
    log = stderr;
  } else if (!options.log_path.empty()) {
    // Opening with "w" empties an existing file. With no path at all, log stays null.
    log = std::fopen(options.log_path.c_str(), "w");
    if (log == nullptr) {
      std::fprintf(stderr, "zerafinSIM: cannot open the log file %s: %s\n",
                   options.log_path.c_str(), std::strerror(errno));
      return 1;
    }
  }

  SimPeer peer(log);
  peer.faults = options.faults;
  SetVersionWords(peer.area, options.simulator_code, options.interface_version);
  // Applied after the version words, so a set on the same bytes wins. The source's first Update
  // comes later still and may overwrite either.
  for (const AreaSet& s : options.sets) peer.area.Set(s.offset, s.value, s.width);

  std::unique_ptr<ValueSource> source;
  std::string error;
  switch (options.mode) {
    case SourceMode::kNone:
      break;
    case SourceMode::kDemo:
      source = MakeDemoFlight();
      if (!source) error = "the demo flight is not available";
      break;
    case SourceMode::kReplay:
      source = MakeReplay(options.replay_path, options.speed, options.loop, error);
      if (!source && error.empty()) error = "replay is not available";
      break;
    case SourceMode::kConnect:
      break;
    case SourceMode::kXPlane: {
      UdpSenderCheck accept = FeedSenderCheck(options, "X-Plane packet", error);
      // Failure shows in the error text, not in the returned check, which can be called either
      // way.
      if (!error.empty()) break;
      XPlaneConfig config;
      config.host = options.xplane.host;
      config.port = options.xplane.port;
      config.find = options.xplane.find;
      config.find_name = options.xplane.find_name;
      config.local_port = options.xplane.local_port;
      config.rate_hz = options.xplane.rate_hz;
      config.beacon_port = options.xplane.beacon_port;
      source = MakeXPlaneFeed(config, std::move(accept), error);
      if (!source && error.empty()) error = "the X-Plane feed is not available";
      break;
    }
    case SourceMode::kFlightGear: {
      UdpSenderCheck accept = FeedSenderCheck(options, "FlightGear packet", error);
      if (!error.empty()) break;
      source = MakeFlightGearFeed(options.flightgear_host, options.flightgear_port,
                                  std::move(accept), error, options.flightgear_input_host,
                                  options.flightgear_input_port);
      if (!source && error.empty()) error = "the FlightGear feed is not available";
      break;
    }
  }
  // Running without a source is normal in two modes: kNone keeps the values set by hand, and
  // kConnect gets its values over the network.
  if (options.mode != SourceMode::kNone && options.mode != SourceMode::kConnect && !source) {
    std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
    return 1;
  }

#if ZERAFIN_NET
  // Stays empty without a key file, and goes in that state to the server and the client alike. It
  // is loaded before either starts, so an unreadable key file ends the run before anything listens
  // on the network.
  std::optional<net::Key> key;
  if (!options.net.key_file.empty()) {
    key.emplace();
    if (!net::LoadKeyFile(options.net.key_file, *key, error)) {
      std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
      return 1;
    }
  }
  net::SharedAreaSource shared_area(peer);
  std::unique_ptr<net::NetServer> net_server;
  if (!options.net.listen.host.empty()) {
    net::ServerConfig config;
    config.host = options.net.listen.host;
    config.port = options.net.listen.port;
    config.allow = options.net.allow;
    config.key = key;
    config.allow_writes = options.net.allow_writes;
    config.simulator_code = options.simulator_code;
    net_server = net::StartNetServer(config, shared_area, error);
    if (!net_server) {
      std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr, "zerafinSIM: serving the network on %s port %d\n",
                 options.net.listen.host.c_str(), net_server->Port());
    // Every change of the area goes out to the cockpits as it happens.
    peer.on_change = [server = net_server.get()] { server->Changed(); };
  }
  std::unique_ptr<net::CockpitCopy> cockpit;
  std::unique_ptr<net::NetClient> net_client;
  if (options.mode == SourceMode::kConnect) {
    // The client takes a reference to the copy, so the copy must exist first and be destroyed
    // last; only then can the copy be told of its client.
    cockpit = std::make_unique<net::CockpitCopy>(peer);
    std::vector<net::Range> seed;
    for (const RecordRange& r : DefaultRecordRanges()) seed.push_back(net::Range{r.offset, r.width});
    cockpit->Want(seed);
    net::ClientConfig config;
    config.host = options.net.connect.host;
    config.port = options.net.connect.port;
    config.rate_hz = options.net.rate_hz;
    config.key = key;
    net_client = net::StartNetClient(config, *cockpit);
    cockpit->SetClient(net_client.get());
    net_client->Subscribe(cockpit->WantedRanges());
  }
#else
  if (!options.net.listen.host.empty() || options.mode == SourceMode::kConnect) {
    std::fprintf(stderr, "zerafinSIM: this build has no networking\n");
    return 1;
  }
#endif

  std::unique_ptr<PeerServer> server = MakePlatformPeerServer();
  if (!server->Listen(options.window_class, error)) {
    std::fprintf(stderr, "zerafinSIM: cannot serve as %s: %s\n", options.window_class.c_str(),
                 error.c_str());
    return 1;
  }
  // Installed once Listen has succeeded: from here a signal ends the loop and the clean-up below
  // runs, where before it the default action ends the process at once.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  const auto start = std::chrono::steady_clock::now();
  // A source that fails its first update ends the run before "ready" is printed; a later failure
  // in the loop only retires the source.
  if (source && !source->Update(0.0, peer.area, error)) {
    std::fprintf(stderr, "zerafinSIM: %s\n",
                 error.empty() ? "the source has no values" : error.c_str());
    return 1;
  }
  if (source && source->NoData()) peer.SetNoData(*source->NoData());
  if (source) peer.SetWriteHook(source->WriteHook());
  CommandQueue commands;
  commands.Start();
  // Whoever started this program can wait for this line: the link is listening and the first
  // values are in. The flush matters because stdout is fully buffered when it is a pipe.
  std::printf("ready\n");
  std::fflush(stdout);

  // Requests are served on the server's threads from the first ServeFor on, while this thread
  // updates the source into a copy of its own and publishes what changed.
  const RequestHandler handler = [&](std::uint8_t* block, std::size_t bytes) {
#if ZERAFIN_NET
    // In connect mode requests go through the cockpit copy; otherwise the peer answers them
    // itself.
    if (cockpit) return cockpit->Handle(block, bytes);
#endif
    return peer.Handle(block, bytes);
  };
  // Both copies start from the area as the first Update left it, so the first comparison starts
  // with no difference between them.
  DataArea fresh = peer.area, published = peer.area;
  int line_number = 0;
  int exit_code = 0;
  bool running = true;
  while (running && !stop_requested) {
    // Signals, source updates and typed commands are looked at only between these calls, so a
    // longer wait here would delay them all.
    if (!server->ServeFor(20, handler, error)) {
      std::fprintf(stderr, "zerafinSIM: serving failed: %s\n", error.c_str());
      exit_code = 1;
      break;
    }
    if (peer.Exiting()) break;
    if (source) {
      // Seconds since the start, 1.5 after one and a half seconds. The steady clock keeps a change
      // of the system time from making the source jump.
      const double now_s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The result is acted on only after publishing, so whatever the last update wrote still
      // reaches the area.
      const bool more = source->Update(now_s, fresh, error);
      peer.Publish(fresh, published);
      // After the values: a feed that comes back is read only once its fresh values are in.
      if (const AreaBits* no_data = source->NoData()) peer.SetNoData(*no_data);
      if (!more) {
        // The area keeps the last values; the programs go on reading them.
        if (error.empty()) {
          std::fprintf(stderr, "zerafinSIM: the recording has ended\n");
        } else {
          std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
        }
        // The hook came from the source, so it is taken away before the source is destroyed.
        peer.SetWriteHook(nullptr);
        source.reset();
      }
    }
    for (std::string line; running && commands.Take(line);) {
      ++line_number;
      SimCommand command;
      if (!ParseSimCommand(line, peer.CurrentFaults(), command, error)) {
        std::fprintf(stderr, "zerafinSIM: line %d: %s\n", line_number, error.c_str());
        continue;
      }
      // A false result ends both loops, leaving any further queued lines unread.
      running = peer.Change(
          [&command](DataArea& area, Faults& faults) { return ApplySimCommand(command, area, faults); });
      // The command that ends the run still gets its "ok", because `running` is tested only on the
      // next pass. A line that asks for nothing gets no answer.
      if (command.kind != SimCommand::Kind::kNothing) {
        std::printf("ok\n");
        std::fflush(stdout);
      }
    }
  }
  // Serving ends first, because the handler refers to the peer and the cockpit copy.
  server.reset();  // removes the socket
  // After a signal the source is still there, so the hook is removed while its owner lives.
  peer.SetWriteHook(nullptr);
#if ZERAFIN_NET
  net_client.reset();
  // Cleared before the network server goes, since the hook holds a plain pointer to it.
  peer.on_change = nullptr;
  net_server.reset();
#endif
  // Closed last, as the peer was given this file to log to; stderr is not ours to close.
  if (log != nullptr && log != stderr) std::fclose(log);
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Shifting by one puts the subcommand's name where the program name would be: "zerafinSIM record
  // x" arrives as argc 2 with argv[0] "record".
  if (argc >= 2 && std::strcmp(argv[1], "record") == 0) return RecordMain(argc - 1, argv + 1);
#if ZERAFIN_NET
  // In a build without networking this word falls through to the option parser like any other
  // argument.
  if (argc >= 2 && std::strcmp(argv[1], "relay") == 0) std::_Exit(RelayMain(argc - 1, argv + 1));
#endif
  SimOptions options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Bad arguments exit with 2, which tells them apart from the 1 of a failed run; help and version
  // exit with 0.
  switch (ParseSimOptions(args, options, error)) {
    case ParseOutcome::kHelp:
      std::fputs(SimUsage(), stdout);
      return 0;
    case ParseOutcome::kVersion:
      std::printf("zerafinSIM %s\n", ZERAFIN_VERSION);
      return 0;
    case ParseOutcome::kError:
      std::fprintf(stderr, "zerafinSIM: %s\nTry 'zerafinSIM --help'.\n", error.c_str());
      return 2;
    case ParseOutcome::kRun:
      break;
  }
  const int code = Serve(options);
  // _Exit does not flush stdio buffers, so pending output would be lost without these two calls.
  std::fflush(stdout);
  std::fflush(stderr);
  // The command reader may still be blocked on standard input; end without waiting for it.
  std::_Exit(code);
}
