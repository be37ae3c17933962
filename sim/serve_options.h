#pragma once
// zerafinSIM's command line for serving the link (the program without a mode's name): one
// table of options, which both parses the line and prints the help.

#include <cstdint>
#include <string>
#include <vector>

#include "link/request_block.h"
#include "peer/data_area.h"
#include "peer/faults.h"
#include "sim/numbers.h"
#include "sim/option_table.h"

enum class SourceMode { kNone, kDemo, kReplay, kFlightGear, kConnect, kXPlane };

// Serving the area to other PCs (--listen), or copying it from one (--connect).
struct NetOptions {
  NetEndpoint listen;
  NetEndpoint http;  // the browser's door: files of the web folder and the protocol over a WebSocket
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
  bool find = false;        // --xplane auto: by its beacon
  std::string find_name;    // --xplane-host
  int local_port = 0;       // --xplane-port; 0: any free one
  int rate_hz = 30;         // --xplane-rate
  int beacon_port = 49707;  // --xplane-beacon-port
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
  // --make-key FILE: writes a new key into FILE and ends (nothing is served).
  std::string make_key_path;
};

// Parses the arguments after the program name. kError sets `error` to a one-line message that
// names the bad argument, and leaves `options` as it was.
ParseOutcome ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                             std::string& error);

// The text --help prints.
std::string SimHelp();

// --- Rows the relay's table shares (their messages are the same in both). ---

// "bad value for NAME: 'VALUE' (expected EXPECTED)"; returns false.
bool RefuseValue(const std::string& name, const std::string& value, const std::string& expected,
                 std::string& error);
bool ParseWindowClass(const std::string& name, const std::string& value, std::string& out,
                      std::string& error);
bool ParseAllow(const std::string& name, const std::string& value, std::vector<std::string>& out,
                std::string& error);
bool ParseKeyFile(const std::string& name, const std::string& value, std::string& out,
                  std::string& error);
bool ParseListen(const std::string& name, const std::string& value, NetEndpoint& out,
                 std::string& error);
// "option NAME needs a value" and the others of serving's command line.
OptionMessages SimMessages();
