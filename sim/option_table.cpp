#include "sim/option_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>

namespace {

// A flag's own value when it is given alone. CLI11 hands a flag written --flag=VALUE its
// VALUE instead, so any other value, "true" included, is a value the flag was given.
constexpr const char* kFlagAlone = "\x1f";

struct Refused {
  std::string error;
};
struct Ended {
  ParseOutcome outcome;
};

const BoundOption* FindEntry(const std::vector<BoundOption>& entries, const std::string& name) {
  for (const BoundOption& entry : entries) {
    std::size_t at = 0;
    while (at <= entry.names.size()) {
      const std::size_t comma = std::min(entry.names.find(',', at), entry.names.size());
      if (entry.names.compare(at, comma - at, name) == 0) return &entry;
      at = comma + 1;
    }
  }
  return nullptr;
}

// The help in the layout of the table: each option's names and value, padded to the column,
// then its text; a block's title above it, the first block's excepted.
class TableFormatter final : public CLI::Formatter {
 public:
  explicit TableFormatter(const OptionLayout& layout) : layout_(layout) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::ostringstream out;
    out << layout_.usage;
    const std::string indent(static_cast<std::size_t>(layout_.column), ' ');
    bool first = true;
    std::string group;
    for (const CLI::Option* option : app->get_options()) {
      if (first || option->get_group() != group) {
        if (!first) out << "\n" << option->get_group() << "\n";
        out << (first ? "\n" : "");
        group = option->get_group();
        first = false;
      }
      std::string left = "  ";
      for (const std::string& name : option->get_snames()) left += "-" + name + ", ";
      for (const std::string& name : option->get_lnames()) left += "--" + name + ", ";
      left.resize(left.size() - 2);
      if (!option->get_type_name().empty()) left += " " + option->get_type_name();
      out << left;
      if (left.size() + 2 > indent.size()) {
        out << "\n" << indent;
      } else {
        out << std::string(indent.size() - left.size(), ' ');
      }
      const std::string& text = option->get_description();
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (at > 0) out << indent;
        out << text.substr(at, end - at) << "\n";
        at = end + 1;
      }
    }
    out << layout_.footer;
    return out.str();
  }

 private:
  OptionLayout layout_;
};

// "-h,--help" as CLI11 takes a flag whose every name, given alone, gives kFlagAlone.
std::string FlagNames(const std::string& names) {
  std::string out;
  std::size_t at = 0;
  while (at <= names.size()) {
    const std::size_t comma = std::min(names.find(',', at), names.size());
    out += (out.empty() ? "" : ",") + names.substr(at, comma - at) + "{" + kFlagAlone + "}";
    at = comma + 1;
  }
  return out;
}

// The CLI11 application of the entries. Each option acts as soon as it is read, so the first
// refusal is the first in the command line.
void AddEntries(CLI::App& app, const std::vector<BoundOption>& entries,
                const OptionMessages* messages) {
  app.set_help_flag();   // --help is a row like any other
  app.prefix_command();  // the first argument no row knows ends the options
  for (const BoundOption& entry : entries) {
    CLI::Option* option = entry.value.empty()
                              ? app.add_flag(FlagNames(entry.names), entry.help)
                              : app.add_option(entry.names, entry.help)->type_name(entry.value);
    option->group(entry.group)->trigger_on_parse();
    const bool flag = entry.value.empty();
    option->each([&entry, flag, messages, name = option->get_name()](const std::string& given) {
      if (flag && given != kFlagAlone) throw Refused{messages->takes_no_value(name)};
      std::string error;
      if (entry.apply && !entry.apply(flag ? std::string() : given, error)) throw Refused{error};
      if (entry.ends != ParseOutcome::kRun) throw Ended{entry.ends};
    });
  }
}

}  // namespace

ParseOutcome ParseBoundOptions(const std::vector<BoundOption>& entries,
                               const OptionMessages& messages, const std::vector<std::string>& args,
                               std::string& error) {
  // CLI11 reads --name= as --name with its value still to come; here the value is the empty
  // one written, as for any other.
  std::vector<std::string> reversed;
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
    const BoundOption* entry = nullptr;
    if (arg->size() > 3 && arg->rfind("--", 0) == 0 && arg->back() == '=' &&
        arg->find('=') == arg->size() - 1) {
      entry = FindEntry(entries, arg->substr(0, arg->size() - 1));
    }
    if (entry != nullptr && !entry->value.empty()) {
      reversed.emplace_back();
      reversed.push_back(arg->substr(0, arg->size() - 1));
    } else {
      reversed.push_back(*arg);
    }
  }
  CLI::App app;
  AddEntries(app, entries, &messages);
  try {
    app.parse(reversed);
  } catch (const Ended& ended) {
    return ended.outcome;
  } catch (const Refused& refused) {
    error = refused.error;
    return ParseOutcome::kError;
  } catch (const CLI::ArgumentMismatch&) {
    // An option whose value should come next was the last argument.
    error = messages.needs_value(args.empty() ? std::string() : args.back());
    return ParseOutcome::kError;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return ParseOutcome::kError;
  }
  const std::vector<std::string> unknown = app.remaining();
  if (!unknown.empty()) {
    error = messages.unknown(unknown.front());
    return ParseOutcome::kError;
  }
  return ParseOutcome::kRun;
}

std::string OptionHelp(const std::vector<BoundOption>& entries, const OptionLayout& layout) {
  CLI::App app;
  AddEntries(app, entries, nullptr);
  app.formatter(std::make_shared<TableFormatter>(layout));
  return app.help();
}
