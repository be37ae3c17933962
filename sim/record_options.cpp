/*
 * Turns the record mode's arguments into RecordOptions and prints the help from the same table.
 * The rows fill a RecordLine as the options are read, each checking its own value; Finish then
 * applies the rules that need the whole line and settles the ranges to record. ParseRecordArgs
 * hands over the result, or fresh options with a single flag set for --help and --version.
 */
#include "sim/record_options.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "peer/data_area.h"
#include "sim/numbers.h"
#include "sim/option_table.h"

namespace {

// Carries one fact beside the options for Finish: whether an --offsets list was accepted.
struct RecordLine {
  RecordOptions options;
  bool offsets_given = false;
};

using Value = const std::string&;
// The help prints no title above its first group and all rows share this one, so the text itself
// does not appear.
constexpr const char* kOptions = "Options:";

// Replaces what `out` held, so a second --offsets overrides the first. "0x0580:4,0x0574:4" gives
// {0x0580, 4} and {0x0574, 4}; an entry without a colon is one byte wide. After a refusal `out`
// still holds the entries before the bad one.
bool ParseRanges(Value name, Value list, std::vector<RecordRange>& out, std::string& error) {
  out.clear();
  std::size_t pos = 0;
  while (pos <= list.size()) {
    const std::size_t comma = list.find(',', pos);
    const std::string item =
        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // One past the end stops the loop. After a trailing comma pos equals the size instead, so the
    // empty last entry is still examined.
    pos = comma == std::string::npos ? list.size() + 1 : comma + 1;
    const std::size_t colon = item.find(':');
    const std::string off_text = item.substr(0, colon);
    const std::string width_text = colon == std::string::npos ? "1" : item.substr(colon + 1);
    std::uint64_t offset = 0, width = 0;
    if (!ParseUnsigned(off_text, 0xFFFF, offset) || !ParseUnsigned(width_text, kAreaBytes, width) ||
        width == 0) {
      error = "bad entry \"" + item + "\" in " + name + " (expected OFFSET:WIDTH, e.g. 0x0580:4)";
      return false;
    }
    // The sum is taken in 64 bits and cannot wrap. In a 64 KiB area 0xFFFF:1 just fits and
    // 0xFFFF:2 is refused.
    if (offset + width > kAreaBytes) {
      error = "entry \"" + item + "\" in " + name + " runs past the end of the data area";
      return false;
    }
    out.push_back({static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(width)});
  }
  return true;
}

// Runs once all rows have acted, so the order of --all and --offsets does not matter. `error` must
// come in empty, because the verdict is read from it.
bool Finish(RecordLine& line, std::string& error) {
  RecordOptions& o = line.options;
  if (o.out_path.empty()) {
    error = "--out FILE is required";
  } else if (o.all && line.offsets_given) {
    error = "--offsets and --all exclude each other";
  } else if (o.all) {
    o.ranges = {{0, static_cast<std::uint32_t>(kAreaBytes)}};
  } else if (!line.offsets_given) {
    o.ranges = DefaultRecordRanges();
  }
  return error.empty();
}

// The table: one row per option, in the order of the help.
const OptionTable<RecordLine> kTable{
    "Usage: zerafinSIM record --out FILE [--offsets LIST | --all] [--interval-ms N]\n"
    "                         [--duration-s S]\n"
    "Samples a running peer (zerafinSIM or the simulator's interface) through the link and\n"
    "writes a recording that zerafinSIM --replay FILE plays back.\n",
    {
        {"--out", "FILE", "the recording to write (replaced if it exists)", kOptions,
         [](RecordLine& l, Value n, Value v, std::string& e) {
           if (v.empty()) {
             e = n + " needs a file name";
             return false;
           }
           l.options.out_path = v;
           return true;
         }},
        {"--offsets", "LIST",
         "OFFSET:WIDTH,... e.g. 0x0580:4,0x0574:4 (default: every offset the\n"
         "cockpit programs read)",
         kOptions,
         [](RecordLine& l, Value n, Value v, std::string& e) {
           // The assignment is also the row's verdict: a bad list leaves offsets_given false and
           // refuses the option.
           return l.offsets_given = ParseRanges(n, v, l.options.ranges, e);
         }},
        {"--all", nullptr, "the whole 64 KiB data area", kOptions,
         [](RecordLine& l, Value, Value, std::string&) { return l.options.all = true; }},
        {"--interval-ms", "N", "time between samples, 10 to 60000 (default 100)", kOptions,
         [](RecordLine& l, Value n, Value v, std::string& e) {
           std::uint64_t ms = 0;
           // ParseUnsigned takes hexadecimal too, so a leading 0x is refused here: 100 passes,
           // 0x64 does not.
           if (!ParseUnsigned(v, 60000, ms) || ms < 10 || v.rfind("0x", 0) == 0) {
             e = "bad " + n + " \"" + v + "\" (10 to 60000 milliseconds)";
             return false;
           }
           l.options.interval_ms = static_cast<int>(ms);
           return true;
         }},
        {"--duration-s", "S", "stop after S seconds (default: until Ctrl+C)", kOptions,
         [](RecordLine& l, Value n, Value v, std::string& e) {
           char* end = nullptr;
           const double d = std::strtod(v.c_str(), &end);
           // strtod stops at the first character it cannot use, so "5s" leaves `end` on the s. An
           // empty value leaves it on the terminator and needs its own test; isfinite refuses
           // "inf" and "nan", which strtod accepts.
           if (v.empty() || *end != '\0' || !std::isfinite(d) || d <= 0 || d > 1e7) {
             e = "bad " + n + " \"" + v + "\" (seconds above 0)";
             return false;
           }
           l.options.duration_s = d;
           return true;
         }},
        {"-h,--help", nullptr, "print this help and exit", kOptions, nullptr, ParseOutcome::kHelp},
        {"--version", nullptr, "print zerafinSIM's version and exit", kOptions, nullptr,
         ParseOutcome::kVersion},
    },
    "",
    20,
    {
        [](const std::string& name) { return name + " needs a value"; },
        [](const std::string& name) { return name + " takes no value"; },
        [](const std::string& argument) { return "unknown argument \"" + argument + "\""; },
    },
    Finish,
};

}  // namespace

bool ParseRecordArgs(int argc, char** argv, RecordOptions& options, std::string& error) {
  RecordLine line;
  // Skips the mode's name in argv[0]; with argc 0 the range is empty.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (ParseWithTable(kTable, args, line, error)) {
    case ParseOutcome::kRun:
      options = std::move(line.options);
      return true;
    case ParseOutcome::kHelp:
      // ParseWithTable leaves `line` untouched here and does not run Finish, so --help works
      // without --out.
      options = RecordOptions{};
      options.help = true;
      return true;
    case ParseOutcome::kVersion:
      options = RecordOptions{};
      options.version = true;
      return true;
    case ParseOutcome::kError:
      break;
  }
  return false;
}

std::string RecordHelp() { return HelpOf(kTable); }
