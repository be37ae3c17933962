/*
 * Turns the arguments for serving into a SimOptions and produces the help text, both from one
 * table. ParseSimOptions hands the table and a fresh SimLine to ParseWithTable; a row's function
 * checks its own value and writes it into the SimLine, or returns false with a message in error.
 * Finish judges combinations of options, using the source count and the notes that the rows leave
 * beside the options. The options reach the caller only when the outcome is kRun. RefuseValue and
 * the Parse functions near the end sit outside the unnamed namespace so that the relay's table can
 * share their checks and wording.
 */
#include "sim/serve_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/quoted.h"

namespace {

// The options as the rows fill them, with what the rules between them look at.
struct SimLine {
  // Filled row by row and possibly left half done by a refused value, which is why it stays in
  // here until the whole line has passed.
  SimOptions options;
  int sources = 0;  // how many of --demo, --replay, --flightgear, --xplane and --connect
  // This flag and the next are needed because the values alone cannot show that an option was
  // given: --speed 1 stores the same 1.0 as the default.
  bool speed_given = false;
  bool loop_given = false;
  std::string xplane_extras;  // the last --xplane-... option given
};

using Row = OptionRow<SimLine>;
using Value = const std::string&;

constexpr const char* kGeneral = "Options:";
constexpr const char* kValues =
    "Values (one at a time; without any, the area holds only what --set and commands put there):";
constexpr const char* kServing = "Serving other PCs (off unless given):";
constexpr const char* kFaults = "Faults, for tests:";

// For rows that need nothing beyond an upper bound. When the number parses, the || stops there and
// error is left alone; otherwise RefuseValue writes the message and its constant false becomes the
// result.
bool Unsigned(Value name, Value v, std::uint64_t max, const char* expected, std::uint64_t& n,
              std::string& error) {
  return ParseUnsigned(v, max, n) || RefuseValue(name, v, expected, error);
}

// Rows call this last, after their value has been accepted. The mode is overwritten each time
// while the count grows, so after two sources mode holds just the later one and sources is 2,
// which Finish refuses. The constant true lets a row return this call directly.
bool Source(SimLine& line, SourceMode mode) {
  line.options.mode = mode;
  ++line.sources;
  return true;
}

// Cuts the value into three texts and leaves their meaning to ParseSet. For 0x0560=-5:4, at is 6
// and colon is 9, so the offset is 0x0560, the value is the 9 - 6 - 1 = 2 characters -5, and the
// width is 4.
bool ApplySet(SimLine& line, Value name, Value v, std::string& error) {
  const std::size_t at = v.find('=');
  if (at == std::string::npos) return RefuseValue(name, v, "OFFSET=VALUE[:WIDTH]", error);
  // The search starts at the '=', so a colon before it stays part of the offset text and is not
  // taken for the width's.
  const std::size_t colon = v.find(':', at);
  const std::string width = colon == std::string::npos ? "" : v.substr(colon + 1);
  // A missing width and one left blank after the colon both give an empty string here. Only the
  // missing one may go on to ParseSet as a request for the default, so 0x10=5: has to be refused
  // at this point.
  if (colon != std::string::npos && width.empty())
    return RefuseValue(name, v, "a width after ':'", error);
  AreaSet set;
  std::string why;
  // Without a colon the length passed is npos, which makes substr run to the end of the value.
  if (!ParseSet(v.substr(0, at),
                v.substr(at + 1, colon == std::string::npos ? colon : colon - at - 1), width, set,
                why)) {
    // ParseSet's own reason replaces the usual expected form, because the shape was right and one
    // of the three parts was not.
    error = "bad value for " + name + ": '" + Quoted(v) + "': " + why;
    return false;
  }
  // Appended, so repeated --set options stay in the order they were given, including several for
  // one offset.
  line.options.sets.push_back(set);
  return true;
}

// Accepts a number above 0 up to and including 1000 that uses up the whole value.
bool ApplySpeed(SimLine& line, Value name, Value v, std::string& error) {
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a leftover error from
  // an earlier call would refuse a good speed.
  errno = 0;
  const double s = std::strtod(v.c_str(), &end);
  // A rest after the number, as in 2x, leaves end on the x. Writing !(s > 0) instead of s <= 0
  // also catches nan, for which both comparisons are false; inf fails the upper bound, and 1e999
  // sets errno.
  if (v.empty() || *end != '\0' || errno != 0 || !(s > 0) || s > 1000) {
    return RefuseValue(name, v, "a speed above 0, at most 1000", error);
  }
  line.options.speed = s;
  line.speed_given = true;
  return true;
}

// A colon decides the form: without one the whole value is a port on loopback, with one it is an
// address and a port. Options are written only after the checks, and the source is counted only
// for an accepted value.
bool ApplyFlightGear(SimLine& line, Value name, Value v, std::string& error) {
  SimOptions& o = line.options;
  if (v.find(':') == std::string::npos) {
    std::uint64_t n;
    // ParseUnsigned is given just an upper bound, so zero needs its own test.
    if (!ParseUnsigned(v, 65535, n) || n == 0)
      return RefuseValue(name, v, "a UDP port 1 to 65535", error);
    o.flightgear_host = "127.0.0.1";
    o.flightgear_port = static_cast<int>(n);
  } else {
    // A bind address is numeric; the socket layer checks the rest when it binds.
    NetEndpoint e;
    if (!ParseEndpoint(v, false, e) ||
        e.host.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos) {
      return RefuseValue(
          name, v, "[ADDR:]PORT, a numeric ADDR such as 0.0.0.0 and a UDP port 1 to 65535", error);
    }
    o.flightgear_host = e.host;
    o.flightgear_port = e.port;
  }
  return Source(line, SourceMode::kFlightGear);
}

// Accepts the same two forms as ApplyFlightGear but does not call Source, since this option
// accompanies a source and must not count as a second one. Port 0 is refused because a stored 0
// means that no input port was given, and Finish relies on that.
bool ApplyFlightGearInput(SimLine& line, Value name, Value v, std::string& error) {
  SimOptions& o = line.options;
  if (v.find(':') == std::string::npos) {
    std::uint64_t n;
    if (!ParseUnsigned(v, 65535, n) || n == 0)
      return RefuseValue(name, v, "a UDP port 1 to 65535", error);
    o.flightgear_input_port = static_cast<int>(n);
    return true;
  }
  NetEndpoint e;
  if (!ParseEndpoint(v, false, e) ||
      e.host.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos) {
    return RefuseValue(name, v, "[ADDR:]PORT, a numeric ADDR and a UDP port 1 to 65535", error);
  }
  o.flightgear_input_host = e.host;
  o.flightgear_input_port = e.port;
  return true;
}

// Takes auto, a bare port, or a host with a port. Unlike the FlightGear addresses, the host may be
// a name, so there is no test for numeric characters.
bool ApplyXPlane(SimLine& line, Value name, Value v, std::string& error) {
  XPlaneOptions& x = line.options.xplane;
  if (v == "auto") {
    x.find = true;
    x.host.clear();
  } else if (v.find(':') == std::string::npos) {
    std::uint64_t n;
    if (!ParseUnsigned(v, 65535, n) || n == 0)
      return RefuseValue(name, v, "[HOST:]PORT or auto", error);
    // Only the port changes; the host keeps its default of 127.0.0.1.
    x.port = static_cast<int>(n);
  } else {
    NetEndpoint e;
    if (!ParseEndpoint(v, false, e)) return RefuseValue(name, v, "[HOST:]PORT or auto", error);
    x.host = e.host;
    x.port = e.port;
  }
  return Source(line, SourceMode::kXPlane);
}

// --xplane-port (0: any free one) and --xplane-beacon-port.
bool ApplyXPlanePort(SimLine& line, Value name, Value v, std::string& error) {
  // Two rows share this function, so the option's name picks the range, the message and the field.
  // Renaming --xplane-port in the table without changing it here would send its value to
  // beacon_port.
  const bool local = name == "--xplane-port";
  std::uint64_t n;
  if (!ParseUnsigned(v, 65535, n) || (n == 0 && !local)) {
    return RefuseValue(name, v, local ? "a UDP port 0 to 65535" : "a UDP port 1 to 65535", error);
  }
  (local ? line.options.xplane.local_port : line.options.xplane.beacon_port) = static_cast<int>(n);
  // Noted by name rather than by value, so Finish can object even when the port given equals the
  // default.
  line.xplane_extras = name;
  return true;
}

// The rules between options.
bool Finish(SimLine& line, std::string& error) {
  // The first broken rule supplies the message and the rest are skipped. These checks need the
  // complete line, since --allow may come before the --listen that justifies it.
  const SimOptions& o = line.options;
  // A non-empty host is the sign that --listen or --http was given. The port cannot serve for
  // this, because 0 is a valid choice there.
  const bool listening = !o.net.listen.host.empty() || !o.net.http.host.empty();
  // This rule has to come first: the later ones read mode, which holds only the last source given.
  // With --xplane 49000 --demo it would be kDemo, and a message about a missing --xplane would
  // mislead.
  if (line.sources > 1) {
    error = "--demo, --replay, --flightgear, --xplane and --connect exclude each other: give one";
  } else if (!line.xplane_extras.empty() && o.mode != SourceMode::kXPlane) {
    error = line.xplane_extras + " needs --xplane";
  } else if ((!o.xplane.find_name.empty() || o.xplane.beacon_port != 49707) && !o.xplane.find) {
    // The beacon port counts as given when it differs from 49707, so that number must stay equal
    // to the default in XPlaneOptions. With --xplane 49000, a beacon port of 49708 is refused and
    // 49707 passes. If the name and the port are both present, the message names --xplane-host.
    error = std::string(o.xplane.find_name.empty() ? "--xplane-beacon-port" : "--xplane-host") +
            " needs --xplane auto";
  } else if (o.flightgear_input_port != 0 && o.mode != SourceMode::kFlightGear) {
    error = "--flightgear-input needs --flightgear";
  } else if (o.net.rate_hz != 60 && o.mode != SourceMode::kConnect) {
    // Here too a difference from the default stands for the option being given: --rate 60 passes
    // without --connect, --rate 30 does not. The 60 in the condition must follow the default of
    // NetOptions::rate_hz.
    error = "--rate needs --connect";
  } else if (o.net.allow_writes && !listening) {
    error = "--allow-writes needs --listen or --http";
  } else if (!o.net.allow.empty() && !listening && o.mode != SourceMode::kFlightGear &&
             o.mode != SourceMode::kXPlane) {
    // The blocks also filter FlightGear and X-Plane packets, so either of those sources is enough
    // without a listening port.
    error = "--allow needs --listen, --http, --flightgear or --xplane";
  } else if (!o.net.key_file.empty() && !listening && o.mode != SourceMode::kConnect) {
    // A key has a use on both sides: a listener asks for it and a connecting program proves it.
    error = "--key-file needs --listen, --http or --connect";
  } else if ((line.speed_given || line.loop_given) && o.mode != SourceMode::kReplay) {
    // These go by the flags, so even --speed 1 is refused without --replay. When both options are
    // given, --speed is the one named.
    error = std::string(line.speed_given ? "--speed" : "--loop") + " needs --replay";
  }
  // The result is read from error itself, so error must be empty on entry or a good line would be
  // refused.
  return error.empty();
}

// The table: one row per option, in the order of the help.
const OptionTable<SimLine> kTable{
    R"(Usage: zerafinSIM [options]
       zerafinSIM record [record options]
       zerafinSIM relay --listen ADDR:PORT [relay options]   (see zerafinSIM relay --help)
Serves a simulator data area over the link, as the simulator interface module would.
)",
    {
        {"--class", "UIPCMAIN|FS98MAIN", "window class to serve as (default UIPCMAIN)", kGeneral,
         [](SimLine& l, Value n, Value v, std::string& e) {
           return ParseWindowClass(n, v, l.options.window_class, e);
         }},
        {"--sim", "CODE", "simulator code shown at 0x3308 (default 6, FS2002)", kGeneral,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t code;
           if (!Unsigned(n, v, 0xFFFF, "a simulator code 0 to 65535", code, e)) return false;
           // The bound of 0xFFFF above is the largest 16-bit value, so the cast drops nothing.
           // Raising one means widening the other.
           l.options.simulator_code = static_cast<std::uint16_t>(code);
           return true;
         }},
        {"--interface-version", "HEX", "interface version shown at 0x3304 (default 19980005)",
         kGeneral,
         [](SimLine& l, Value n, Value v, std::string& e) {
           // ParseInteger has one output for signed and one for unsigned numbers; a version uses
           // just the unsigned one. The UINT32_MAX bound keeps it within the 32-bit field.
           std::int64_t ignored;
           std::uint64_t version;
           if (!ParseInteger(v, false, true, 0, UINT32_MAX, ignored, version)) {
             return RefuseValue(n, v, "a hexadecimal number of up to 8 digits", e);
           }
           l.options.interface_version = static_cast<std::uint32_t>(version);
           return true;
         }},
        {"--set", "OFFSET=VALUE[:WIDTH]",
         "put VALUE at OFFSET before serving (repeatable). Numbers are\n"
         "decimal or 0x hexadecimal; VALUE may be negative. WIDTH is 1, 2 or\n"
         "4 bytes, by default the smallest of them that holds VALUE (4 for a\n"
         "negative VALUE).",
         kGeneral, ApplySet},
        {"--log", "FILE", "one line per exchange (records, offsets, counts, reply); - is stderr",
         kGeneral,
         [](SimLine& l, Value n, Value v, std::string& e) {
           // An empty path already means no log in SimOptions, so accepting one would silently
           // switch logging off. The - is stored as it stands.
           if (v.empty()) return RefuseValue(n, v, "a file name or -", e);
           l.options.log_path = v;
           return true;
         }},
        {"-h,--help", nullptr, "print this help and exit", kGeneral, nullptr, ParseOutcome::kHelp},
        {"--version", nullptr, "print zerafinSIM's version and exit", kGeneral, nullptr,
         ParseOutcome::kVersion},

        {"--demo", nullptr, "the built-in demo flight", kValues,
         [](SimLine& l, Value, Value, std::string&) { return Source(l, SourceMode::kDemo); }},
        {"--replay", "FILE", "replay a recording; --speed and --loop apply", kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           if (v.empty()) return RefuseValue(n, v, "a recording file", e);
           l.options.replay_path = v;
           return Source(l, SourceMode::kReplay);
         }},
        {"--speed", "X", "with --replay: X times real time, above 0 to 1000 (default 1)", kValues,
         ApplySpeed},
        {"--loop", nullptr, "with --replay: from the start again at the end", kValues,
         [](SimLine& l, Value, Value, std::string&) {
           // Sets the option and the note for Finish together; without the note, --loop would go
           // unchecked when there is no --replay.
           l.options.loop = l.loop_given = true;
           return true;
         }},
        {"--flightgear", "[ADDR:]PORT",
         "live values from FlightGear's UDP output on PORT, received on\n"
         "ADDR (default 127.0.0.1; 0.0.0.0 for FlightGear on another PC).\n"
         "Senders outside --allow are dropped and logged",
         kValues, ApplyFlightGear},
        {"--flightgear-input", "[ADDR:]PORT",
         "with --flightgear: the displays' radios and courses go to\n"
         "FlightGear's generic input on PORT at ADDR (default 127.0.0.1);\n"
         "without it, the displays' writes are refused",
         kValues, ApplyFlightGearInput},
        {"--xplane", "[HOST:]PORT",
         "live values from X-Plane's UDP interface at HOST:PORT (default\n"
         "host 127.0.0.1; X-Plane's usual port is 49000). Asks for its\n"
         "datarefs (RREF), again about once a second while X-Plane is\n"
         "silent; displays' writes to its radios and courses go to it (DREF).\n"
         "--xplane auto: the first X-Plane heard on the network (its beacon,\n"
         "multicast 239.255.1.1:49707), or the one on --xplane-host NAME.\n"
         "With --flightgear and --xplane, a feed's values have no data\n"
         "(displays show their no-data marks) before its first packet and\n"
         "after 1 s without one",
         kValues, ApplyXPlane},
        {"--xplane-host", "NAME", "with --xplane auto: the X-Plane on the computer NAME", kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           // An empty name would look to Finish as if the option had not been given.
           if (v.empty() || v.size() > 255)
             return RefuseValue(n, v, "X-Plane's computer name or address", e);
           l.options.xplane.find_name = v;
           // The note gives this option two successive checks: without --xplane the message asks
           // for --xplane, and with --xplane 49000 it asks for --xplane auto.
           l.xplane_extras = n;
           return true;
         }},
        {"--xplane-port", "PORT", "with --xplane: zerafinSIM's own UDP port (default any free one)",
         kValues, ApplyXPlanePort},
        {"--xplane-rate", "HZ", "with --xplane: values X-Plane sends a second (default 30, 1-100)",
         kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t hz;
           if (!ParseUnsigned(v, 100, hz) || hz == 0)
             return RefuseValue(n, v, "1 to 100 a second", e);
           l.options.xplane.rate_hz = static_cast<int>(hz);
           // Because of this note, --xplane-rate 30 without --xplane is refused although 30 is the
           // default, unlike --rate 60.
           l.xplane_extras = n;
           return true;
         }},
        {"--xplane-beacon-port", "PORT",
         "with --xplane auto: where the beacon is heard (default 49707)", kValues, ApplyXPlanePort},
        {"--connect", "HOST:PORT",
         "the area of the zerafinSIM serving on HOST:PORT (--listen or relay),\n"
         "copied here; local exchanges fail while it cannot be reached",
         kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           // Parses straight into the options with no temporary; whatever a refused value leaves
           // there is dropped together with the SimLine.
           if (!ParseEndpoint(v, false, l.options.net.connect))
             return RefuseValue(n, v, "HOST:PORT", e);
           return Source(l, SourceMode::kConnect);
         }},
        {"--rate", "HZ", "with --connect: changes at most HZ times a second (default 60)", kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t hz;
           if (!ParseUnsigned(v, 1000, hz) || hz == 0)
             return RefuseValue(n, v, "a rate 1 to 1000 Hz", e);
           l.options.net.rate_hz = static_cast<int>(hz);
           return true;
         }},
        {"--key-file", "FILE", "with --connect or --listen: prove, or ask for, the key in FILE",
         kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           return ParseKeyFile(n, v, l.options.net.key_file, e);
         }},
        {"--make-key", "FILE",
         "write a new key for --key-file into FILE and end: 32 random bytes\n"
         "as 64 hex digits, in a new file only its owner may read (never\n"
         "over an existing one); copy it to the other PCs",
         kValues,
         [](SimLine& l, Value n, Value v, std::string& e) {
           // An empty path could not be told apart from the option not being given.
           if (v.empty()) return RefuseValue(n, v, "a file name", e);
           l.options.make_key_path = v;
           return true;
         }},

        {"--listen", "ADDR:PORT",
         "serve the area over TCP on ADDR:PORT, whatever feeds it (port 0:\n"
         "any free port, said on standard error)",
         kServing,
         [](SimLine& l, Value n, Value v, std::string& e) {
           return ParseListen(n, v, l.options.net.listen, e);
         }},
        {"--http", "ADDR:PORT",
         "serve browsers on ADDR:PORT: the pages of the web folder, and the\n"
         "same protocol as --listen over a WebSocket at /net, under the same\n"
         "--allow, --key-file and --allow-writes (port 0: any free port)",
         kServing,
         [](SimLine& l, Value n, Value v, std::string& e) {
           return ParseListen(n, v, l.options.net.http, e);
         }},
        {"--allow", "CIDR",
         "accept clients, FlightGear packets and X-Plane's beacons and\n"
         "answers (besides the X-Plane named by --xplane) from CIDR only\n"
         "(repeatable; default loopback only)",
         kServing,
         [](SimLine& l, Value n, Value v, std::string& e) {
           return ParseAllow(n, v, l.options.net.allow, e);
         }},
        {"--allow-writes", nullptr, "apply the clients' writes (default: refuse and log them)",
         kServing,
         [](SimLine& l, Value, Value, std::string&) { return l.options.net.allow_writes = true; }},

        {"--reply", "N", "reply N instead of the processing result", kFaults,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t reply;
           if (!Unsigned(n, v, UINT32_MAX, "a number", reply, e)) return false;
           // The UINT32_MAX bound lets the reply fit a uintptr_t on 32-bit builds as well as
           // 64-bit ones.
           l.options.faults.reply = static_cast<std::uintptr_t>(reply);
           return true;
         }},
        {"--delay-ms", "N", "wait N ms before each reply", kFaults,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t ms;
           // The limit is ten minutes: 600000 ms / 1000 / 60 = 10.
           if (!Unsigned(n, v, 600000, "milliseconds, at most 600000", ms, e)) return false;
           l.options.faults.delay_ms = static_cast<std::uint32_t>(ms);
           return true;
         }},
        {"--corrupt-id", nullptr, "change the first record's identifier after processing", kFaults,
         [](SimLine& l, Value, Value, std::string&) { return l.options.faults.corrupt_id = true; }},
        {"--corrupt-terminator", nullptr, "change the terminating word after processing", kFaults,
         [](SimLine& l, Value, Value, std::string&) {
           // The assignment yields the true it stores, so one expression both sets the fault and
           // reports success to the parser.
           return l.options.faults.corrupt_terminator = true;
         }},
        {"--no-answer-after", "N", "answer only the first N exchanges, then none", kFaults,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t count;
           // Zero is accepted here, since N is how many exchanges get an answer.
           if (!Unsigned(n, v, UINT32_MAX, "a number of exchanges", count, e)) return false;
           l.options.faults.no_answer_after = count;
           return true;
         }},
        {"--exit-after", "N",
         "exit on exchange N without answering it (the client sees the peer\n"
         "vanish mid-exchange)",
         kFaults,
         [](SimLine& l, Value n, Value v, std::string& e) {
           std::uint64_t count;
           // N names a particular exchange and counting starts at 1, so zero is refused; that
           // extra test is why the Unsigned helper is not used.
           if (!ParseUnsigned(v, UINT32_MAX, count) || count == 0) {
             return RefuseValue(n, v, "a number of exchanges, 1 or more", e);
           }
           l.options.faults.exit_after = count;
           return true;
         }},
    },
    R"(
Prints "ready" on standard output once it serves. Reads commands on standard input, one a line,
and answers each good one with "ok" on standard output (errors go to standard error, with the
line number, and change nothing):
  set OFFSET VALUE [WIDTH]    as --set
  fault reply N | fault delay MS | fault corrupt-id | fault corrupt-terminator
  fault no-answer             stop answering
  fault none                  clear every fault
  quit                        stop serving and exit (so do SIGINT and SIGTERM; the end of
                              standard input does not)
Exit status: 0 after quit or a signal, 1 when serving fails, 2 for a bad command line.
)",
    30,
    SimMessages(),
    Finish,
};

}  // namespace

// The table calls this while it is being built. Only the unknown argument goes through Quoted,
// because it is whatever the user typed.
OptionMessages SimMessages() {
  return {
      [](const std::string& name) { return "option " + name + " needs a value"; },
      [](const std::string& name) { return "option " + name + " takes no value"; },
      [](const std::string& argument) { return "unknown argument '" + Quoted(argument) + "'"; },
  };
}

// Replaces anything already in error. The result is a constant false, so callers can return the
// call directly or put it after || behind a parser.
bool RefuseValue(const std::string& name, const std::string& value, const std::string& expected,
                 std::string& error) {
  error = "bad value for " + name + ": '" + Quoted(value) + "' (expected " + expected + ")";
  return false;
}

// The comparison is exact, including case, so uipcmain is refused. The output is written only
// after a match.
bool ParseWindowClass(const std::string& name, const std::string& value, std::string& out,
                      std::string& error) {
  if (value != kPeerClass && value != kNetworkPeerClass) {
    return RefuseValue(name, value, std::string(kPeerClass) + " or " + kNetworkPeerClass, error);
  }
  out = value;
  return true;
}

// Adds to the list, so each repeated --allow widens what is accepted. Only emptiness is checked
// here; the block is stored as text, without being parsed.
bool ParseAllow(const std::string& name, const std::string& value, std::vector<std::string>& out,
                std::string& error) {
  if (value.empty())
    return RefuseValue(name, value, "an address block such as 192.168.1.0/24", error);
  out.push_back(value);
  return true;
}

// Stores the path without opening the file, so a missing or unreadable key file does not show up
// as a bad option here. A later --key-file replaces an earlier one.
bool ParseKeyFile(const std::string& name, const std::string& value, std::string& out,
                  std::string& error) {
  if (value.empty()) return RefuseValue(name, value, "a key file", error);
  out = value;
  return true;
}

bool ParseListen(const std::string& name, const std::string& value, NetEndpoint& out,
                 std::string& error) {
  // The true is what sets this apart from the other ParseEndpoint calls in this table: a listening
  // address may have port 0 for any free port, whereas a peer to connect to needs a real one.
  return ParseEndpoint(value, true, out) || RefuseValue(name, value, "ADDR:PORT", error);
}

// On kRun the caller's options are replaced as a whole, not merged, so values set in them
// beforehand are lost. The table is built during static initialization; calling this from another
// source file's static initializer could find it not yet built.
ParseOutcome ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                             std::string& error) {
  SimLine line;
  const ParseOutcome outcome = ParseWithTable(kTable, args, line, error);
  // Help, version and error outcomes skip the move, so the caller must look at the outcome before
  // using options.
  if (outcome == ParseOutcome::kRun) options = std::move(line.options);
  return outcome;
}

std::string SimHelp() { return HelpOf(kTable); }
