#pragma once
// A mode's table of command-line options. Each row names an option, the value it takes, its
// lines in the help and what it does with the value; the same table parses the command line
// (through CLI11) and prints the help, so the two cannot drift apart. Adding an option is
// adding a row.
//
// How a command line is read: `--name value` and `--name=value`; a value is taken whatever it
// looks like ("-1", "-", "--x"); a flag given a value is refused; the rows act in the order the
// options are given, and the first refusal ends the parse; --help or --version ends it too,
// with what came before it checked. An argument no row knows is refused once the rest is read.

#include <functional>
#include <string>
#include <vector>

enum class ParseOutcome { kRun, kHelp, kVersion, kError };

template <typename Options>
struct OptionRow {
  const char* names;  // "--sim"; "-h,--help" for more than one
  const char* value;  // the value's name in the help ("CODE"); nullptr for a flag
  const char* help;   // its text in the help; '\n' starts a continuation line
  const char* group;  // the help's block it is listed in (the first block has no title)
  // Takes the value ("" for a flag) into the options; false with a one-line `error` refuses it.
  // `name` is the option's name as the row gives it.
  bool (*apply)(Options& options, const std::string& name, const std::string& value,
                std::string& error) = nullptr;
  // kHelp or kVersion: given, the option ends the parse with that outcome.
  ParseOutcome ends = ParseOutcome::kRun;
};

// What a mode says when the command line's shape is wrong.
struct OptionMessages {
  std::string (*needs_value)(const std::string& name);
  std::string (*takes_no_value)(const std::string& name);
  std::string (*unknown)(const std::string& argument);
};

template <typename Options>
struct OptionTable {
  std::string usage;  // the help's lines above the options
  std::vector<OptionRow<Options>> rows;
  std::string footer;  // the help's lines below them
  int column = 30;     // where the options' texts start in the help
  OptionMessages messages;
  // The rules between options, once every row has acted; false with `error` refuses the line.
  bool (*finish)(Options& options, std::string& error) = nullptr;
};

// --- The untyped form the parser and the help work on. ---

// One row of a table, bound to the options it fills.
struct BoundOption {
  std::string names, value, help, group;  // value empty: a flag
  std::function<bool(const std::string& value, std::string& error)> apply;
  ParseOutcome ends = ParseOutcome::kRun;
};

struct OptionLayout {
  std::string usage, footer;
  int column = 30;
};

// Parses `args` (the arguments after the program's name, or after the mode's name) against the
// entries. kError sets `error`.
ParseOutcome ParseBoundOptions(const std::vector<BoundOption>& entries,
                               const OptionMessages& messages, const std::vector<std::string>& args,
                               std::string& error);

// The help: the usage, every option in its group in the entries' order, the footer.
std::string OptionHelp(const std::vector<BoundOption>& entries, const OptionLayout& layout);

template <typename Options>
std::vector<BoundOption> BindOptions(const OptionTable<Options>& table, Options* target) {
  std::vector<BoundOption> entries;
  for (const OptionRow<Options>& row : table.rows) {
    BoundOption entry{
        row.names, row.value != nullptr ? row.value : "", row.help, row.group, nullptr, row.ends};
    if (target != nullptr && row.apply != nullptr) {
      entry.apply = [target, &row](const std::string& value, std::string& error) {
        return row.apply(*target, row.names, value, error);
      };
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Parses into a fresh Options (its defaults, then the rows, then the table's rules) and hands it
// over only when the whole line is good: on kError `options` is left as it was.
template <typename Options>
ParseOutcome ParseWithTable(const OptionTable<Options>& table, const std::vector<std::string>& args,
                            Options& options, std::string& error) {
  Options parsed{};
  const ParseOutcome outcome =
      ParseBoundOptions(BindOptions(table, &parsed), table.messages, args, error);
  if (outcome != ParseOutcome::kRun) return outcome;
  if (table.finish != nullptr && !table.finish(parsed, error)) return ParseOutcome::kError;
  options = std::move(parsed);
  return ParseOutcome::kRun;
}

template <typename Options>
std::string HelpOf(const OptionTable<Options>& table) {
  return OptionHelp(BindOptions<Options>(table, nullptr),
                    OptionLayout{table.usage, table.footer, table.column});
}
