// zerafinSIM serving the link: the data area, fed by the demo flight, a replay, FlightGear, the
// network or values set by hand, served to the programs' links until quit or a signal.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer/peer_server.h"
#include "peer/sim_peer.h"
#include "peer/sources.h"
#include "peer/sources/udp_receiver.h"
#include "peer/sources/xplane.h"
#include "sim/commands.h"
#include "sim/modes.h"
#include "sim/stop_signal.h"
#include "sim/serve_options.h"
#include "settings/settings.h"
#include "zerafin_version.h"
#if ZERAFIN_NET
#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"
#include "peer/net/net_peer.h"
#include "peer/sources/recorder.h"
#endif

#if ZERAFIN_NET
// The folder --http serves (sim/modes.h).
std::string WebFolder() {
  const std::string here = PlatformSettingsOs().ProgramFolder();
  std::error_code ec;
  if (std::filesystem::is_directory(here + "/web", ec)) return here + "/web";
  const std::string shared = here + "/../../share/zerafin/web";
  if (std::filesystem::is_directory(shared, ec)) return shared;
  return here + "/web";
}
#endif

namespace {

// Lines of standard input, read on their own thread so serving never waits for them.
class CommandQueue {
 public:
  void Start() {
    std::thread([this] {
      for (std::string line; std::getline(std::cin, line);) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
      }
    }).detach();
  }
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
  auto allow = std::make_shared<net::AllowList>();
  if (!allow->Set(options.net.allow, error)) {
    error = "--allow: " + error;
    return [](const std::string&, int) { return false; };
  }
  auto refusals = std::make_shared<net::RefusalLog>(stderr);
  return [allow, refusals, what](const std::string& address, int port) {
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
  return [](const std::string& address, int) { return address == "127.0.0.1" || address == "::1"; };
#endif
}

// The source the options ask for; null with `error` when it cannot start, and null with no
// error when none is asked for (the network's copy is not a source: it writes the area itself).
std::unique_ptr<ValueSource> MakeSource(const SimOptions& options, std::string& error) {
  std::unique_ptr<ValueSource> source;
  switch (options.mode) {
    case SourceMode::kNone:
    case SourceMode::kConnect:
      return nullptr;
    case SourceMode::kDemo:
      source = MakeDemoFlight();
      if (!source) error = "the demo flight is not available";
      break;
    case SourceMode::kReplay:
      source = MakeReplay(options.replay_path, options.speed, options.loop, error);
      if (!source && error.empty()) error = "replay is not available";
      break;
    case SourceMode::kXPlane: {
      UdpSenderCheck accept = FeedSenderCheck(options, "X-Plane packet", error);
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
      source =
          MakeFlightGearFeed(options.flightgear_host, options.flightgear_port, std::move(accept),
                             error, options.flightgear_input_host, options.flightgear_input_port);
      if (!source && error.empty()) error = "the FlightGear feed is not available";
      break;
    }
  }
  return source;
}

// The log file of --log: stderr for "-", null for none. False when it cannot be opened.
bool OpenLog(const std::string& path, std::FILE*& log) {
  log = nullptr;
  if (path == "-") {
    log = stderr;
  } else if (!path.empty()) {
    log = std::fopen(path.c_str(), "w");
    if (log == nullptr) {
      std::fprintf(stderr, "zerafinSIM: cannot open the log file %s: %s\n", path.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  return true;
}

// The network side of serving: the server of --listen, the copy of --connect.
struct Network {
#if ZERAFIN_NET
  std::unique_ptr<net::SharedAreaSource> shared_area;
  std::unique_ptr<net::NetServer> server;
  std::unique_ptr<net::CockpitCopy> cockpit;
  std::unique_ptr<net::NetClient> client;
#endif
  // The answer to one request: the network's copy's when there is one, else the peer's.
  std::optional<std::uintptr_t> Handle(SimPeer& peer, std::uint8_t* block, std::size_t bytes) {
#if ZERAFIN_NET
    if (cockpit) return cockpit->Handle(block, bytes);
#endif
    return peer.Handle(block, bytes);
  }
  void Stop(SimPeer& peer) {
#if ZERAFIN_NET
    client.reset();
    peer.on_change = nullptr;
    server.reset();
#else
    (void)peer;
#endif
  }
};


// Starts what --listen and --connect ask for; false after saying why on standard error.
bool StartNetwork(const SimOptions& options, SimPeer& peer, Network& network) {
#if ZERAFIN_NET
  std::string error;
  std::optional<net::Key> key;
  if (!options.net.key_file.empty()) {
    key.emplace();
    if (!net::LoadKeyFile(options.net.key_file, *key, error)) {
      std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
      return false;
    }
  }
  network.shared_area = std::make_unique<net::SharedAreaSource>(peer);
  if (!options.net.listen.host.empty() || !options.net.http.host.empty()) {
    net::ServerConfig config;
    config.host = options.net.listen.host;
    config.port = options.net.listen.port;
    if (!options.net.http.host.empty()) {
      config.http.emplace();
      config.http->host = options.net.http.host;
      config.http->port = options.net.http.port;
      config.http->web_root = WebFolder();
    }
    config.allow = options.net.allow;
    config.key = key;
    config.allow_writes = options.net.allow_writes;
    config.simulator_code = options.simulator_code;
    network.server = net::StartNetServer(config, *network.shared_area, error);
    if (!network.server) {
      std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
      return false;
    }
    if (!options.net.listen.host.empty())
      std::fprintf(stderr, "zerafinSIM: serving the network on %s port %d\n",
                   options.net.listen.host.c_str(), network.server->Port());
    if (config.http)
      std::fprintf(stderr, "zerafinSIM: serving browsers on %s port %d from %s\n",
                   options.net.http.host.c_str(), network.server->HttpPort(),
                   config.http->web_root.c_str());
    // Every change of the area goes out to the cockpits as it happens.
    peer.on_change = [server = network.server.get()] { server->Changed(); };
  }
  if (options.mode == SourceMode::kConnect) {
    network.cockpit = std::make_unique<net::CockpitCopy>(peer);
    std::vector<net::Range> seed;
    for (const RecordRange& r : DefaultRecordRanges())
      seed.push_back(net::Range{r.offset, r.width});
    network.cockpit->Want(seed);
    net::ClientConfig config;
    config.host = options.net.connect.host;
    config.port = options.net.connect.port;
    config.rate_hz = options.net.rate_hz;
    config.key = key;
    network.client = net::StartNetClient(config, *network.cockpit);
    network.cockpit->SetClient(network.client.get());
    network.client->Subscribe(network.cockpit->WantedRanges());
  }
  return true;
#else
  (void)peer;
  (void)network;
  if (!options.net.listen.host.empty() || !options.net.http.host.empty() ||
      options.mode == SourceMode::kConnect) {
    std::fprintf(stderr, "zerafinSIM: this build has no networking\n");
    return false;
  }
  return true;
#endif
}

// Runs the commands that have arrived on standard input. False once one said quit.
bool RunCommands(CommandQueue& commands, SimPeer& peer, int& line_number) {
  std::string error;
  for (std::string line; commands.Take(line);) {
    ++line_number;
    SimCommand command;
    if (!ParseSimCommand(line, peer.CurrentFaults(), command, error)) {
      std::fprintf(stderr, "zerafinSIM: line %d: %s\n", line_number, error.c_str());
      continue;
    }
    const bool running = peer.Change([&command](DataArea& area, Faults& faults) {
      return ApplySimCommand(command, area, faults);
    });
    if (command.kind != SimCommand::Kind::kNothing) {
      std::printf("ok\n");
      std::fflush(stdout);
    }
    if (!running) return false;
  }
  return true;
}

// Serves until quit, a signal, the exit fault or a failure of the server. Requests are served
// by `handler` on the server's threads from the first ServeFor on (and may go on until the
// server is gone), while this thread updates the source into a copy of its own and publishes
// what changed. The source stays the caller's: the peer's write hook may lead into it until
// the server is gone. Returns the exit code.
int ServeLoop(PeerServer& server, const RequestHandler& handler, SimPeer& peer,
              std::unique_ptr<ValueSource>& source) {
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  if (source && !source->Update(0.0, peer.area, error)) {
    std::fprintf(stderr, "zerafinSIM: %s\n",
                 error.empty() ? "the source has no values" : error.c_str());
    return 1;
  }
  if (source && source->NoData()) peer.SetNoData(*source->NoData());
  if (source) peer.SetSourceLive(source->Live());
  if (source) peer.SetWriteHook(source->WriteHook());
  CommandQueue commands;
  commands.Start();
  std::printf("ready\n");
  std::fflush(stdout);

  DataArea fresh = peer.area, published = peer.area;
  int line_number = 0;
  while (!g_stop_requested) {
    if (!server.ServeFor(20, handler, error)) {
      std::fprintf(stderr, "zerafinSIM: serving failed: %s\n", error.c_str());
      return 1;
    }
    if (peer.Exiting()) break;
    if (source) {
      const double now_s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const bool more = source->Update(now_s, fresh, error);
      peer.Publish(fresh, published);
      // After the values: a feed that comes back is read only once its fresh values are in.
      if (const AreaBits* no_data = source->NoData()) peer.SetNoData(*no_data);
      // A feed that has ended for good is not live; a recording that has ended still holds.
      peer.SetSourceLive(source->Live() && (more || !source->NoData()));
      if (!more) {
        // The area keeps the last values; the programs go on reading them.
        std::fprintf(stderr, "zerafinSIM: %s\n",
                     error.empty() ? "the recording has ended" : error.c_str());
        peer.SetWriteHook(nullptr);
        source.reset();
      }
    }
    if (!RunCommands(commands, peer, line_number)) break;
  }
  return 0;
}

int Serve(const SimOptions& options) {
  std::FILE* log = nullptr;
  if (!OpenLog(options.log_path, log)) return 1;
  struct CloseLog {
    std::FILE* log;
    ~CloseLog() {
      if (log != nullptr && log != stderr) std::fclose(log);
    }
  } close_log{log};

  SimPeer peer(log);
  peer.faults = options.faults;
  SetVersionWords(peer.area, options.simulator_code, options.interface_version);
  for (const AreaSet& s : options.sets) peer.area.Set(s.offset, s.value, s.width);

  std::string error;
  std::unique_ptr<ValueSource> source = MakeSource(options, error);
  if (!error.empty()) {
    std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
    return 1;
  }
  Network network;
  if (!StartNetwork(options, peer, network)) return 1;

  std::unique_ptr<PeerServer> server = MakePlatformPeerServer();
  if (!server->Listen(options.window_class, error)) {
    std::fprintf(stderr, "zerafinSIM: cannot serve as %s: %s\n", options.window_class.c_str(),
                 error.c_str());
    return 1;
  }
  CatchStopSignals({SIGINT, SIGTERM});
  const RequestHandler handler = [&](std::uint8_t* block, std::size_t bytes) {
    return network.Handle(peer, block, bytes);
  };
  const int code = ServeLoop(*server, handler, peer, source);
  server.reset();  // removes the socket
  peer.SetWriteHook(nullptr);
  network.Stop(peer);
  return code;
}

}  // namespace

// --make-key FILE: a new key for --key-file, and nothing else.
int MakeKey(const std::string& path) {
#if ZERAFIN_NET
  std::string error;
  if (!net::MakeKeyFile(path, error)) {
    std::fprintf(stderr, "zerafinSIM: %s\n", error.c_str());
    return 1;
  }
  std::printf("zerafinSIM: a new key is in %s; copy that file to the other PC (keep it secret)\n",
              path.c_str());
  return 0;
#else
  std::fprintf(stderr, "zerafinSIM: this build has no networking; no key was made\n");
  return 1;
#endif
}

int ServeMain(const std::vector<std::string>& args) {
  SimOptions options;
  std::string error;
  switch (ParseSimOptions(args, options, error)) {
    case ParseOutcome::kHelp:
      std::fputs(SimHelp().c_str(), stdout);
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
  if (!options.make_key_path.empty()) return MakeKey(options.make_key_path);
  return Serve(options);
}
