#pragma once
// zerafinSIM's command line and the commands it reads on standard input while it runs. Both
// parsers are pure: they turn text into settings or an error naming the offending piece.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peer/data_area.h"

// What the peer does wrong on purpose, for tests of the link's failure paths.
struct Faults {
  std::optional<std::uintptr_t> reply;  // reply with this value instead of the processing result
  std::uint32_t delay_ms = 0;           // wait this long before each reply
  bool corrupt_id = false;              // change the first record's identifier after processing
  bool corrupt_terminator = false;      // change the terminating word after processing
  bool silent = false;                  // answer nothing from now on
  std::optional<std::uint64_t> no_answer_after;  // answer only the first N exchanges
  std::optional<std::uint64_t> exit_after;       // exit on exchange N, without answering it

  bool operator==(const Faults&) const = default;
};

// One value put into the data area.
struct AreaSet {
  std::uint32_t offset = 0;
  std::uint64_t value = 0;  // the low `width` bytes are written, little-endian
  int width = 1;
};

enum class SourceMode { kNone, kDemo, kReplay, kFlightGear, kConnect, kXPlane };

// HOST:PORT or [IPV6]:PORT on the command line.
struct NetEndpoint {
  std::string host;  // empty: not given
  int port = 0;
};

// Serving the area to other PCs (--listen), or copying it from one (--connect).
struct NetOptions {
  NetEndpoint listen;
  NetEndpoint connect;
  int rate_hz = 60;
  std::vector<std::string> allow;  // CIDR blocks; empty: loopback only
  std::string key_file;
  bool allow_writes = false;
};

// Talking to X-Plane over its UDP interface (--xplane).
struct XPlaneOptions {
  std::string host = "127.0.0.1";  // a name or an address
  int port = 49000;
  bool find = false;               // --xplane auto: by its beacon
  std::string find_name;           // --xplane-host
  int local_port = 0;              // --xplane-port; 0: any free one
  int rate_hz = 30;                // --xplane-rate
  int beacon_port = 49707;         // --xplane-beacon-port
};

struct SimOptions {
  std::string window_class = kPeerClass;
  std::uint16_t simulator_code = kDefaultSimulatorCode;
  std::uint32_t interface_version = kPeerInterfaceVersion;
  std::vector<AreaSet> sets;
  std::string log_path;  // empty: no log; "-": standard error
  Faults faults;
  SourceMode mode = SourceMode::kNone;
  std::string replay_path;
  double speed = 1.0;
  bool loop = false;
  std::string flightgear_host = "127.0.0.1";  // the address the FlightGear feed binds
  int flightgear_port = 0;
  XPlaneOptions xplane;
  // Where FlightGear takes the displays' settings (its --generic=socket,in,... port); 0: none.
  std::string flightgear_input_host = "127.0.0.1";
  int flightgear_input_port = 0;
  NetOptions net;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

// Parses the arguments after the program name. kError sets `error` to a one-line message that
// names the bad argument.
ParseOutcome ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                             std::string& error);

// The text --help prints.
const char* SimUsage();

// One line of standard input, already parsed; applying it cannot fail.
struct SimCommand {
  enum class Kind { kNothing, kSet, kFault, kQuit };
  Kind kind = Kind::kNothing;
  AreaSet set;
  Faults faults;  // the faults after the command (kFault)
};

// Parses one line against the current faults (a fault command changes one of them). A bad line
// gives false and an error; nothing is changed either way.
bool ParseSimCommand(const std::string& line, const Faults& current, SimCommand& command,
                     std::string& error);

// Applies a parsed command. Returns false for quit.
bool ApplySimCommand(const SimCommand& command, DataArea& area, Faults& faults);
