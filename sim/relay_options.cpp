/*
 * Defines the relay mode's options once, for both parsing and help. Each row checks its own value
 * and stores it in a RelayOptions, mostly through helpers shared with the serving mode; Finish
 * then checks that there is something to serve on. The caller's options change only when the whole
 * line is accepted.
 */
#include "sim/relay_options.h"

#include <cstdint>

#include "sim/serve_options.h"

namespace {

using Value = const std::string&;
// The group of all rows. As the first group it gets no title in the help, so this text is not
// printed.
constexpr const char* kOptions = "Options:";

// Either address is enough, so --http alone passes although the message names only --listen.
// `error` must be empty on entry: the result is whether it still is.
bool Finish(RelayOptions& o, std::string& error) {
  if (o.listen.host.empty() && o.http.host.empty()) error = "--listen ADDR:PORT is needed";
  return error.empty();
}

// The table: one row per option, in the order of the help.
const OptionTable<RelayOptions> kTable{
    R"(Usage: zerafinSIM relay --listen ADDR:PORT [options]
Serves the network from the simulator's interface module on this PC (or a zerafinSIM serving
the link here), as a client of it: cockpit PCs connect with zerafinSIM --connect. It reads from
the simulator only what its clients have asked for, one exchange per batch, and carries on when
the simulator goes away and comes back.
)",
    {
        {"--listen", "ADDR:PORT", "serve on ADDR:PORT (0.0.0.0 for every network of this PC)",
         kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           return ParseListen(n, v, o.listen, e);
         }},
        {"--http", "ADDR:PORT",
         "serve browsers on ADDR:PORT too: the pages of the web folder, and the\n"
         "same protocol over a WebSocket at /net (with or instead of --listen)",
         kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           return ParseListen(n, v, o.http, e);
         }},
        {"--class", "UIPCMAIN|FS98MAIN",
         "talk only to the peer of that window class (default: either)", kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           return ParseWindowClass(n, v, o.window_class, e);
         }},
        {"--allow", "CIDR", "accept clients from CIDR only (repeatable; default loopback only)",
         kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           // Gets the whole list and not a single value, since --allow may be given several times.
           return ParseAllow(n, v, o.allow, e);
         }},
        {"--key-file", "FILE", "accept only clients that hold the key in FILE", kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           return ParseKeyFile(n, v, o.key_file, e);
         }},
        {"--allow-writes", nullptr,
         "pass the clients' writes on to the simulator (default: refuse)", kOptions,
         [](RelayOptions& o, Value, Value, std::string&) { return o.allow_writes = true; }},
        {"--rate", "HZ", "read the simulator at most HZ times a second (default 60)", kOptions,
         [](RelayOptions& o, Value n, Value v, std::string& e) {
           std::uint64_t hz;
           // `hz` has no initial value and is read only after ParseUnsigned has succeeded, so the
           // order of the two tests matters. 0 would parse, hence its own test; 1 and 1000 are
           // both accepted.
           if (!ParseUnsigned(v, 1000, hz) || hz == 0) return RefuseValue(n, v, "1 to 1000 Hz", e);
           o.rate_hz = static_cast<int>(hz);
           return true;
         }},
        {"-h,--help", nullptr, "print this help and exit", kOptions, nullptr, ParseOutcome::kHelp},
        {"--version", nullptr, "print zerafinSIM's version and exit", kOptions, nullptr,
         ParseOutcome::kVersion},
    },
    "",
    30,
    SimMessages(),
    Finish,
};

}  // namespace

ParseOutcome ParseRelayOptions(const std::vector<std::string>& args, RelayOptions& options,
                               std::string& error) {
  // RelayOptions serves as the table's own target, as Finish needs no extra facts about the line.
  // For kHelp and kVersion Finish is not run and `options` stays as it was, so the caller acts on
  // the outcome alone.
  return ParseWithTable(kTable, args, options, error);
}

// Binds the rows to no target, so building the help applies no option.
std::string RelayHelp() { return HelpOf(kTable); }
