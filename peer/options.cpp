/*
 * Turns the server's command line, and the commands it reads while running, into checked values.
 * Numbers and offset-value-width settings go through helpers that both entry points share, so they
 * follow one set of rules wherever they are typed. ParseSimOptions reads the arguments in one pass
 * and then checks which options go together; ParseSimCommand makes one command from a line, and
 * ApplySimCommand is the step that changes the area or the faults. Both parsers build a local
 * result and hand it over at the end, so bad input leaves the caller's as it was, with the reason
 * in `error`.
 */
#include "peer/options.h"

#include "common/quoted.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// A whole-string number: decimal, or hexadecimal with 0x. `negative` allows a leading '-'.
bool ParseInteger(const std::string& text, bool negative_ok, bool hex_default, std::int64_t min,
                  std::uint64_t max, std::int64_t& signed_value, std::uint64_t& value) {
  // strtoull alone would be too generous: it takes leading spaces, signs and trailing text. So the
  // sign and the 0x are taken off by hand and each remaining character is checked before it runs.
  std::string t = text;
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    if (!negative_ok) return false;
    negative = true;
    t.erase(0, 1);
  }
  int base = hex_default ? 16 : 10;
  // A lone `0x` is too short to count as a prefix and fails at the x below. A leading 0 does not
  // mean octal: in base 10, 010 is ten.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.erase(0, 2);
  }
  if (t.empty()) return false;
  for (char c : t) {
    const bool digit = (c >= '0' && c <= '9') ||
                       (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  // strtoull reports overflow through errno and does not clear it on success, so an old ERANGE has
  // to be wiped first.
  errno = 0;
  const unsigned long long v = std::strtoull(t.c_str(), nullptr, base);
  if (errno == ERANGE) return false;
  if (negative) {
    // The limit is the magnitude of `min`, worked out without negating `min` itself, which would
    // overflow for the lowest int64. For INT32_MIN: -(-2147483648 + 1) + 1 = 2147483648.
    if (v > static_cast<unsigned long long>(-(min + 1)) + 1) return false;
    // Negates by way of v - 1 so that 2^63 would not overflow either: 5 gives -4 - 1 = -5. For
    // `-0`, v - 1 wraps to all ones, which reads as -1, and the result is 1 - 1 = 0.
    signed_value = -static_cast<std::int64_t>(v - 1) - 1;
    value = static_cast<std::uint64_t>(signed_value);
    return true;
  }
  if (v > max) return false;
  value = v;
  signed_value = static_cast<std::int64_t>(v);
  return true;
}

bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  std::int64_t ignored;
  return ParseInteger(text, false, false, 0, max, ignored, value);
}

// OFFSET, VALUE and an optional WIDTH (empty = the smallest of 1, 2, 4 that holds VALUE).
bool ParseSet(const std::string& offset_text, const std::string& value_text,
              const std::string& width_text, AreaSet& set, std::string& error) {
  std::uint64_t offset;
  if (!ParseUnsigned(offset_text, kAreaBytes - 1, offset)) {
    error = "bad offset '" + Quoted(offset_text) + "' (expected 0 to 0xFFFF)";
    return false;
  }
  std::int64_t signed_value;
  std::uint64_t value;
  if (!ParseInteger(value_text, true, false, INT32_MIN, UINT32_MAX, signed_value, value)) {
    error = "bad value '" + Quoted(value_text) + "' (expected a number that fits in 4 bytes)";
    return false;
  }
  int width;
  if (width_text.empty()) {
    // A negative value gets 4 bytes whatever its size. Otherwise 255 takes 1, 256 takes 2 and
    // 65536 takes 4.
    if (signed_value < 0) {
      width = 4;
    } else {
      width = value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : 4;
    }
  } else if (width_text == "1" || width_text == "2" || width_text == "4") {
    width = width_text[0] - '0';
  } else {
    error = "bad width '" + Quoted(width_text) + "' (expected 1, 2 or 4)";
    return false;
  }
  const int bits = 8 * width;
  // Accepts signed and unsigned values alike: one byte holds -128 to 255, so -129 and 256 are
  // refused. The 64-bit ones matter at width 4, where 1 << 32 would overflow an int.
  const bool fits = signed_value < 0 ? signed_value >= -(std::int64_t{1} << (bits - 1))
                                     : value <= (std::uint64_t{1} << bits) - 1;
  if (!fits) {
    error = "value '" + Quoted(value_text) + "' does not fit in " + std::to_string(width) + " byte" +
            (width == 1 ? "" : "s");
    return false;
  }
  // The sum is where the value ends, so it may equal kAreaBytes: offset kAreaBytes - 2 takes a
  // width of 2 but not 4.
  if (offset + width > kAreaBytes) {
    error = "offset '" + Quoted(offset_text) + "' with width " + std::to_string(width) +
            " runs past the end of the area";
    return false;
  }
  // `set` is written only after every check has passed. The mask cuts a negative value down to its
  // own bytes: -1 with width 2 becomes 0xFFFF.
  set.offset = static_cast<std::uint32_t>(offset);
  set.width = width;
  set.value = value & ((std::uint64_t{1} << bits) - 1);
  return true;
}

// HOST:PORT, [IPV6]:PORT.
bool ParseEndpoint(const std::string& text, bool port_zero_ok, NetEndpoint& out) {
  std::string host, port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    // The closing bracket must be followed by a colon. In [::1]:4711 it stands at index 4, so the
    // host is ::1 and the port starts at index 6.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // Without brackets a second colon leaves it open where the host ends, so `::1:4711` is
    // refused.
    if (colon == std::string::npos || text.find(':') != colon) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  std::uint64_t n;
  // `n` is looked at only once ParseUnsigned has set it, which the order of the tests ensures; an
  // empty port fails there. 253 is the longest DNS name in text form.
  if (host.empty() || host.size() > 253 || !ParseUnsigned(port, 65535, n) || (n == 0 && !port_zero_ok)) {
    return false;
  }
  // Spaces, slashes and `%` are turned away, so an IPv6 zone such as %eth0 is not accepted. A
  // colon can only come from the bracketed form.
  for (char c : host) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '.' || c == '-' || c == ':' || c == '_';
    if (!ok) return false;
  }
  out.host = host;
  out.port = static_cast<int>(n);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

// The defaults and limits in this text are written by hand, so change them together with the code:
// the 1 to 100 for --xplane-rate, for example, is checked in ParseSimOptions. The raw string ends
// at the first closing parenthesis followed by a double quote, so that pair must not appear in the
// text.
const char* SimUsage() {
  return R"(Usage: zerafinSIM [options]
       zerafinSIM record [record options]
       zerafinSIM relay --listen ADDR:PORT [relay options]   (see zerafinSIM relay --help)
Serves a simulator data area over the link, as the simulator interface module would.

  --class UIPCMAIN|FS98MAIN   window class to serve as (default UIPCMAIN)
  --sim CODE                  simulator code shown at 0x3308 (default 6, FS2002)
  --interface-version HEX     interface version shown at 0x3304 (default 19980005)
  --set OFFSET=VALUE[:WIDTH]  put VALUE at OFFSET before serving (repeatable). Numbers are
                              decimal or 0x hexadecimal; VALUE may be negative. WIDTH is 1, 2 or
                              4 bytes, by default the smallest of them that holds VALUE (4 for a
                              negative VALUE).
  --log FILE                  one line per exchange (records, offsets, counts, reply); - is stderr
  --version                   print zerafinSIM's version and exit

Values (one at a time; without any, the area holds only what --set and commands put there):
  --demo                      the built-in demo flight
  --replay FILE               replay a recording; --speed X (default 1) and --loop apply
  --flightgear [ADDR:]PORT    live values from FlightGear's UDP output on PORT, received on
                              ADDR (default 127.0.0.1; 0.0.0.0 for FlightGear on another PC).
                              Senders outside --allow are dropped and logged
  --xplane [HOST:]PORT        live values from X-Plane's UDP interface at HOST:PORT (default
                              host 127.0.0.1; X-Plane's usual port is 49000). Asks for its
                              datarefs (RREF), again about once a second while X-Plane is
                              silent; displays' writes to its radios and courses go to it (DREF)
  --xplane auto               the first X-Plane heard on the network (its beacon, multicast
                              239.255.1.1:49707), or the one on --xplane-host NAME
  --xplane-port PORT          with --xplane: zerafinSIM's own UDP port (default any free one)
  --xplane-rate HZ            with --xplane: values X-Plane sends a second (default 30, 1-100)
  --xplane-beacon-port PORT   with --xplane auto: where the beacon is heard (default 49707)
                              With --flightgear and --xplane, a feed's values have no data
                              (displays show their no-data marks) before its first packet and
                              after 1 s without one
  --flightgear-input [ADDR:]PORT  with --flightgear: the displays' radios and courses go to
                              FlightGear's generic input on PORT at ADDR (default 127.0.0.1);
                              without it, the displays' writes are refused
  --connect HOST:PORT         the area of the zerafinSIM serving on HOST:PORT (--listen or relay),
                              copied here; local exchanges fail while it cannot be reached
  --rate HZ                   with --connect: changes at most HZ times a second (default 60)
  --key-file FILE             with --connect or --listen: prove, or ask for, the key in FILE

Serving other PCs (off unless given):
  --listen ADDR:PORT          serve the area over TCP on ADDR:PORT, whatever feeds it (port 0:
                              any free port, said on standard error)
  --allow CIDR                accept clients, FlightGear packets and X-Plane's beacons and
                              answers (besides the X-Plane named by --xplane) from CIDR only
                              (repeatable; default loopback only)
  --allow-writes              apply the clients' writes (default: refuse and log them)

Faults, for tests:
  --reply N                   reply N instead of the processing result
  --delay-ms N                wait N ms before each reply
  --corrupt-id                change the first record's identifier after processing
  --corrupt-terminator        change the terminating word after processing
  --no-answer-after N         answer only the first N exchanges, then none
  --exit-after N              exit on exchange N without answering it (the client sees the peer
                              vanish mid-exchange)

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
)";
}

// `args` holds no program name: its first element is already read as an option. Arguments are
// handled from left to right and the first bad one ends the parse. A repeated option overwrites
// the earlier value, but --set and --allow collect. Rules between options wait until after the
// loop, so the order on the command line does not matter to them.
ParseOutcome ParseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                             std::string& error) {
  SimOptions o;
  bool speed_given = false;
  bool loop_given = false;
  std::string xplane_extras;  // the last --xplane-... option given
  // Counts the source options seen, repeats included, since `o.mode` remembers only the last.
  int modes = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Splits at the first equals sign only: `--set=0x0350=5` gives the name --set and the value
    // 0x0350=5.
    const std::size_t eq = name.find('=');
    if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Takes the inline value if there is one, even an empty one, else moves `i` on to the next
    // argument. That argument is taken whatever it looks like: `--log --demo` logs to a file named
    // --demo. Empty values are left to the option to judge.
    auto take = [&](std::string& out) {
      if (has_value) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = "option " + name + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto bad = [&](const std::string& what, const std::string& expected) {
      error = "bad value for " + name + ": '" + Quoted(what) + "' (expected " + expected + ")";
      return ParseOutcome::kError;
    };
    auto flag = [&]() {
      if (has_value) {
        error = "option " + name + " takes no value";
        return false;
      }
      return true;
    };
    std::string v;
    std::uint64_t n;
    // Help and version end the parse at once: what follows them is not checked, and `options`
    // stays as it was.
    if (name == "--help" || name == "-h") {
      return ParseOutcome::kHelp;
    } else if (name == "--version") {
      return ParseOutcome::kVersion;
    } else if (name == "--class") {
      if (!take(v)) return ParseOutcome::kError;
      if (v != kPeerClass && v != kNetworkPeerClass) {
        return bad(v, std::string(kPeerClass) + " or " + kNetworkPeerClass);
      }
      o.window_class = v;
    } else if (name == "--sim") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseUnsigned(v, 0xFFFF, n)) return bad(v, "a simulator code 0 to 65535");
      o.simulator_code = static_cast<std::uint16_t>(n);
    } else if (name == "--interface-version") {
      if (!take(v)) return ParseOutcome::kError;
      std::int64_t ignored;
      // Hexadecimal is the default base here, so 19980005 is read as 0x19980005 with or without
      // the prefix.
      if (!ParseInteger(v, false, true, 0, UINT32_MAX, ignored, n)) {
        return bad(v, "a hexadecimal number of up to 8 digits");
      }
      o.interface_version = static_cast<std::uint32_t>(n);
    } else if (name == "--set") {
      if (!take(v)) return ParseOutcome::kError;
      const std::size_t at = v.find('=');
      if (at == std::string::npos) return bad(v, "OFFSET=VALUE[:WIDTH]");
      // The colon is searched for after the equals sign. In `0x0350=300:2` the two stand at 6 and
      // 10, so the value is the 3 characters from 7, `300`, and the width is `2`.
      const std::size_t colon = v.find(':', at);
      const std::string width = colon == std::string::npos ? "" : v.substr(colon + 1);
      // ParseSet takes an empty width to mean that it should choose one, so a colon with nothing
      // behind it has to be caught here.
      if (colon != std::string::npos && width.empty()) return bad(v, "a width after ':'");
      AreaSet set;
      std::string why;
      if (!ParseSet(v.substr(0, at),
                    v.substr(at + 1, colon == std::string::npos ? colon : colon - at - 1), width,
                    set, why)) {
        error = "bad value for --set: '" + Quoted(v) + "': " + why;
        return ParseOutcome::kError;
      }
      o.sets.push_back(set);
    } else if (name == "--log") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.empty()) return bad(v, "a file name or -");
      o.log_path = v;
    } else if (name == "--demo") {
      if (!flag()) return ParseOutcome::kError;
      o.mode = SourceMode::kDemo;
      ++modes;
    } else if (name == "--replay") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.empty()) return bad(v, "a recording file");
      o.mode = SourceMode::kReplay;
      o.replay_path = v;
      ++modes;
    } else if (name == "--speed") {
      if (!take(v)) return ParseOutcome::kError;
      char* end = nullptr;
      errno = 0;
      const double s = std::strtod(v.c_str(), &end);
      // `!(s > 0)` also refuses NaN, which a test for s <= 0 would let through, and the upper
      // bound refuses infinity. An `end` short of the terminator means trailing text, as in 2x.
      if (v.empty() || *end != '\0' || errno != 0 || !(s > 0) || s > 1000) {
        return bad(v, "a speed above 0, at most 1000");
      }
      o.speed = s;
      // Remembered apart from the value, because `--speed 1` equals the default and must still be
      // refused without --replay.
      speed_given = true;
    } else if (name == "--loop") {
      if (!flag()) return ParseOutcome::kError;
      o.loop = true;
      loop_given = true;
    } else if (name == "--flightgear") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.find(':') == std::string::npos) {
        if (!ParseUnsigned(v, 65535, n) || n == 0) return bad(v, "a UDP port 1 to 65535");
        o.flightgear_host = "127.0.0.1";
        o.flightgear_port = static_cast<int>(n);
      } else {
        // A bind address is numeric; the socket layer checks the rest when it binds.
        NetEndpoint e;
        if (!ParseEndpoint(v, false, e) ||
            e.host.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos) {
          return bad(v, "[ADDR:]PORT, a numeric ADDR such as 0.0.0.0 and a UDP port 1 to 65535");
        }
        o.flightgear_host = e.host;
        o.flightgear_port = e.port;
      }
      o.mode = SourceMode::kFlightGear;
      ++modes;
    } else if (name == "--xplane") {
      if (!take(v)) return ParseOutcome::kError;
      if (v == "auto") {
        o.xplane.find = true;
        o.xplane.host.clear();
      } else if (v.find(':') == std::string::npos) {
        if (!ParseUnsigned(v, 65535, n) || n == 0) return bad(v, "[HOST:]PORT or auto");
        o.xplane.port = static_cast<int>(n);
      } else {
        NetEndpoint e;
        if (!ParseEndpoint(v, false, e)) return bad(v, "[HOST:]PORT or auto");
        o.xplane.host = e.host;
        o.xplane.port = e.port;
      }
      o.mode = SourceMode::kXPlane;
      ++modes;
    } else if (name == "--xplane-host") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.empty() || v.size() > 255) return bad(v, "X-Plane's computer name or address");
      o.xplane.find_name = v;
      xplane_extras = name;
    } else if (name == "--xplane-port" || name == "--xplane-beacon-port") {
      if (!take(v)) return ParseOutcome::kError;
      const bool local = name == "--xplane-port";
      // Port 0 means any free port, which makes sense for the local socket but not for the port
      // where the beacon is heard.
      if (!ParseUnsigned(v, 65535, n) || (n == 0 && !local)) {
        return bad(v, local ? "a UDP port 0 to 65535" : "a UDP port 1 to 65535");
      }
      (local ? o.xplane.local_port : o.xplane.beacon_port) = static_cast<int>(n);
      xplane_extras = name;
    } else if (name == "--xplane-rate") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseUnsigned(v, 100, n) || n == 0) return bad(v, "1 to 100 a second");
      o.xplane.rate_hz = static_cast<int>(n);
      xplane_extras = name;
    } else if (name == "--flightgear-input") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.find(':') == std::string::npos) {
        if (!ParseUnsigned(v, 65535, n) || n == 0) return bad(v, "a UDP port 1 to 65535");
        o.flightgear_input_port = static_cast<int>(n);
      } else {
        NetEndpoint e;
        if (!ParseEndpoint(v, false, e) ||
            e.host.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos) {
          return bad(v, "[ADDR:]PORT, a numeric ADDR and a UDP port 1 to 65535");
        }
        o.flightgear_input_host = e.host;
        o.flightgear_input_port = e.port;
      }
    } else if (name == "--connect") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseEndpoint(v, false, o.net.connect)) return bad(v, "HOST:PORT");
      o.mode = SourceMode::kConnect;
      ++modes;
    } else if (name == "--listen") {
      if (!take(v)) return ParseOutcome::kError;
      // Here port 0 is accepted, and `modes` is not raised: serving over TCP goes with any source.
      if (!ParseEndpoint(v, true, o.net.listen)) return bad(v, "ADDR:PORT");
    } else if (name == "--rate") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseUnsigned(v, 1000, n) || n == 0) return bad(v, "a rate 1 to 1000 Hz");
      o.net.rate_hz = static_cast<int>(n);
    } else if (name == "--allow") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.empty()) return bad(v, "an address block such as 192.168.1.0/24");
      o.net.allow.push_back(v);
    } else if (name == "--key-file") {
      if (!take(v)) return ParseOutcome::kError;
      if (v.empty()) return bad(v, "a key file");
      o.net.key_file = v;
    } else if (name == "--allow-writes") {
      if (!flag()) return ParseOutcome::kError;
      o.net.allow_writes = true;
    } else if (name == "--reply") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseUnsigned(v, UINT32_MAX, n)) return bad(v, "a number");
      o.faults.reply = static_cast<std::uintptr_t>(n);
    } else if (name == "--delay-ms") {
      if (!take(v)) return ParseOutcome::kError;
      // The cap of 600000 ms, ten minutes, is repeated for `fault delay` in ParseSimCommand; keep
      // the two equal.
      if (!ParseUnsigned(v, 600000, n)) return bad(v, "milliseconds, at most 600000");
      o.faults.delay_ms = static_cast<std::uint32_t>(n);
    } else if (name == "--corrupt-id") {
      if (!flag()) return ParseOutcome::kError;
      o.faults.corrupt_id = true;
    } else if (name == "--corrupt-terminator") {
      if (!flag()) return ParseOutcome::kError;
      o.faults.corrupt_terminator = true;
    } else if (name == "--no-answer-after") {
      if (!take(v)) return ParseOutcome::kError;
      // 0 is accepted and means that no exchange is answered, unlike --exit-after, whose count
      // starts at 1.
      if (!ParseUnsigned(v, UINT32_MAX, n)) return bad(v, "a number of exchanges");
      o.faults.no_answer_after = n;
    } else if (name == "--exit-after") {
      if (!take(v)) return ParseOutcome::kError;
      if (!ParseUnsigned(v, UINT32_MAX, n) || n == 0)
        return bad(v, "a number of exchanges, 1 or more");
      o.faults.exit_after = n;
    } else {
      error = "unknown argument '" + Quoted(args[i]) + "'";
      return ParseOutcome::kError;
    }
  }
  if (modes > 1) {
    error = "--demo, --replay, --flightgear, --xplane and --connect exclude each other: give one";
    return ParseOutcome::kError;
  }
  if (!xplane_extras.empty() && o.mode != SourceMode::kXPlane) {
    error = xplane_extras + " needs --xplane";
    return ParseOutcome::kError;
  }
  // A name, or a beacon port other than 49707, shows that the option was used. 49707 must stay the
  // default of `beacon_port`, or each run without --xplane auto would end here.
  if ((!o.xplane.find_name.empty() || o.xplane.beacon_port != 49707) && !o.xplane.find) {
    error = std::string(o.xplane.find_name.empty() ? "--xplane-beacon-port" : "--xplane-host") +
            " needs --xplane auto";
    return ParseOutcome::kError;
  }
  // 0 stands for not given, as the option itself accepts no port 0.
  if (o.flightgear_input_port != 0 && o.mode != SourceMode::kFlightGear) {
    error = "--flightgear-input needs --flightgear";
    return ParseOutcome::kError;
  }
  // 60 works the same way as 49707 above: it must match the default rate, or a run without
  // --connect would be refused.
  if (o.net.rate_hz != 60 && o.mode != SourceMode::kConnect) {
    error = "--rate needs --connect";
    return ParseOutcome::kError;
  }
  // An empty host means no --listen, because ParseEndpoint accepts no empty host.
  if (o.net.allow_writes && o.net.listen.host.empty()) {
    error = "--allow-writes needs --listen";
    return ParseOutcome::kError;
  }
  if (!o.net.allow.empty() && o.net.listen.host.empty() && o.mode != SourceMode::kFlightGear &&
      o.mode != SourceMode::kXPlane) {
    error = "--allow needs --listen, --flightgear or --xplane";
    return ParseOutcome::kError;
  }
  if (!o.net.key_file.empty() && o.net.listen.host.empty() && o.mode != SourceMode::kConnect) {
    error = "--key-file needs --listen or --connect";
    return ParseOutcome::kError;
  }
  if ((speed_given || loop_given) && o.mode != SourceMode::kReplay) {
    error = std::string(speed_given ? "--speed" : "--loop") + " needs --replay";
    return ParseOutcome::kError;
  }
  options = std::move(o);
  return ParseOutcome::kRun;
}

// Makes one command from a line and changes nothing but `command` and `error`; ApplySimCommand
// acts on it. `current` is the set of faults in force, the base for a new fault.
bool ParseSimCommand(const std::string& line, const Faults& current, SimCommand& command,
                     std::string& error) {
  const std::vector<std::string> w = Words(line);
  SimCommand c;
  // A blank line or one starting with # gives a default command, not an error. The empty test
  // comes first because there is no w[0] otherwise; words read from the stream are never empty, so
  // w[0][0] exists.
  if (w.empty() || w[0][0] == '#') {
    command = c;
    return true;
  }
  auto wrong = [&](const std::string& usage) {
    error = "bad command '" + Quoted(line) + "' (expected " + usage + ")";
    return false;
  };
  if (w[0] == "set") {
    if (w.size() != 3 && w.size() != 4) return wrong("set OFFSET VALUE [WIDTH]");
    std::string why;
    // With three words the width is empty, so ParseSet picks the smallest that holds the value:
    // `set 0x0350 300` writes 2 bytes.
    if (!ParseSet(w[1], w[2], w.size() == 4 ? w[3] : "", c.set, why)) {
      error = "bad command '" + Quoted(line) + "': " + why;
      return false;
    }
    c.kind = SimCommand::Kind::kSet;
  } else if (w[0] == "fault") {
    const std::string usage =
        "fault reply N, fault delay MS, fault corrupt-id, fault corrupt-terminator, "
        "fault no-answer or fault none";
    if (w.size() < 2) return wrong(usage);
    c.kind = SimCommand::Kind::kFault;
    // Starts from the faults in force so that they add up: `fault delay 50` and then `fault
    // corrupt-id` leaves both on.
    c.faults = current;
    std::uint64_t n;
    if (w[1] == "reply" && w.size() == 3) {
      if (!ParseUnsigned(w[2], UINT32_MAX, n)) return wrong("fault reply N");
      c.faults.reply = static_cast<std::uintptr_t>(n);
    } else if (w[1] == "delay" && w.size() == 3) {
      if (!ParseUnsigned(w[2], 600000, n)) return wrong("fault delay MS, at most 600000");
      c.faults.delay_ms = static_cast<std::uint32_t>(n);
    } else if (w[1] == "corrupt-id" && w.size() == 2) {
      c.faults.corrupt_id = true;
    } else if (w[1] == "corrupt-terminator" && w.size() == 2) {
      c.faults.corrupt_terminator = true;
    } else if (w[1] == "no-answer" && w.size() == 2) {
      c.faults.silent = true;
    } else if (w[1] == "none" && w.size() == 2) {
      // Replaces the copy whole instead of clearing field by field, so a field added to Faults
      // later is reset too.
      c.faults = Faults{};
    } else {
      return wrong(usage);
    }
  } else if (w[0] == "quit" && w.size() == 1) {
    c.kind = SimCommand::Kind::kQuit;
  } else {
    return wrong("set, fault or quit");
  }
  command = c;
  return true;
}

// Returns false just for quit, which tells the caller to stop. It checks nothing itself: a kSet
// command should come from ParseSet, which has bounded the offset and masked the value. kFault
// overwrites the whole of `faults`, which loses nothing because ParseSimCommand started from the
// faults it was given.
bool ApplySimCommand(const SimCommand& command, DataArea& area, Faults& faults) {
  switch (command.kind) {
    case SimCommand::Kind::kSet:
      area.Set(command.set.offset, command.set.value, command.set.width);
      break;
    case SimCommand::Kind::kFault:
      faults = command.faults;
      break;
    case SimCommand::Kind::kQuit:
      return false;
    case SimCommand::Kind::kNothing:
      break;
  }
  return true;
}
