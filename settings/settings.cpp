/*
 * Finds a program's INI settings file, checks its entries and turns them into window settings, and
 * later puts the window's placement back into the same text. LoadSettings comes first: its result
 * carries the path, the section and the problem list that the reporting, monitor and placement
 * steps work on. Nothing here stops a program: a line that cannot be used adds a message and the
 * settings read so far stand. An empty path in the loaded settings means there is no file, and it
 * also turns off writing back. The monitor check has to run before the placement is remembered,
 * since it leaves behind the number to write.
 */
#include "common/lines.h"
#include "common/program_name.h"
#include "common/quoted.h"
#include "settings/settings.h"
#include "zerafin_programs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

// Works on its own copy, so the caller's text keeps its case for messages.
std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char holds for bytes above 127 where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Section, key and instrument names are compared through this, so [ZERAFINGL135] and
// [zerafinGL135] are one section to the reader and the writer alike.
bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// A section of a display in the list of programs.
bool IsProgramSection(const std::string& section) {
  // Listed programs that are not displays do not count, so a section named after one is reported
  // as unknown.
  return std::any_of(std::begin(kListedPrograms), std::end(kListedPrograms),
                     [&section](const ListedProgram& p) {
                       return p.IsDisplay() && SameName(section, p.section);
                     });
}

// "[ZerafinRADIO], [zerafinGL135], [zerafinGL136] and [zerafinGLVOR]".
std::string ProgramSectionsText() {
  std::vector<std::string> sections;
  for (const ListedProgram& p : kListedPrograms) {
    if (p.IsDisplay()) sections.push_back(std::string("[") + p.section + "]");
  }
  std::string text;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // The last separator is " and ", the earlier ones commas: of four sections, i = 1 and 2 get ",
    // " and i = 3 gets " and ". A single section gets none.
    if (i > 0) text += i + 1 == sections.size() ? " and " : ", ";
    text += sections[i];
  }
  return text;
}

// Accepts a decimal number only if it fills the whole text and lies in low ... high, both
// included. `out` is written on success alone, so a caller's default survives a bad value.
bool ParseInt(const std::string& text, int low, int high, int& out) {
  int v = 0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  // std::from_chars takes a minus sign but no plus, so "+5" would be refused without this step.
  if (begin != end && *begin == '+') ++begin;
  const auto [p, ec] = std::from_chars(begin, end, v);
  // Empty text and numbers too large for int come back as an error in ec; p != end catches
  // trailing characters, as in "12px".
  if (ec != std::errc() || p != end || v < low || v > high) return false;
  out = v;
  return true;
}

// Any letter case is taken; other words return false and leave `out` as it was.
bool ParseYesNo(const std::string& text, bool& out) {
  const std::string v = Lower(text);
  if (v == "yes" || v == "true" || v == "on" || v == "1") {
    out = true;
    return true;
  }
  if (v == "no" || v == "false" || v == "off" || v == "0") {
    out = false;
    return true;
  }
  return false;
}

// The instruments the program of that section may place one by one.
std::vector<std::string> InstrumentsOf(const std::string& section) {
  // The loop does not stop at the first match: if several displays share a section, their
  // instruments are gathered into one list. A section without a match gives an empty list.
  std::vector<std::string> names;
  for (const ListedProgram& p : kListedPrograms) {
    if (!p.IsDisplay() || !SameName(section, p.section)) continue;
    for (const char* name : p.instruments) names.push_back(name);
  }
  return names;
}

// "X Y SIZE": three whole numbers, the corner within -32768 ... 32767, the side 16 ... 16384.
bool ParsePlace(const std::string& value, InstrumentSetting& place) {
  std::istringstream in(value);
  std::string x, y, size, rest;
  // The extra read into `rest` must fail: "10 20 300" passes, while "10 20" and "10 20 300 4" are
  // both refused.
  if (!(in >> x >> y >> size) || (in >> rest)) return false;
  // The checks stop at the first bad number, so `place` may be half filled when this returns
  // false; the caller must drop it then.
  return ParseInt(x, -32768, 32767, place.x) && ParseInt(y, -32768, 32767, place.y) &&
         ParseInt(size, 16, 16384, place.size);
}

std::string Where(const std::string& file, int line) {
  return line > 0 ? file + ", line " + std::to_string(line) : file;
}

// A key the program knows: how to read its value into the settings.
struct KeyRule {
  const char* name;
  // True for keys that exist only under SettingsKeys::Panel; for a Radio program they count as
  // unknown.
  bool panels_only;
  const char* expected;  // for the message
  // Wording for the message only. The real defaults are the initialisers in WindowSettings, so a
  // changed default has to be changed in both places.
  const char* default_text;
  // Returns false when the value is not acceptable; the settings passed in are a trial copy.
  std::function<bool(const std::string&, WindowSettings&)> read;
};

// Builds the reader for one optional number, with the field given as a pointer to member so that
// one lambda serves them all. Setting the optional keeps an explicit 0 apart from an absent key:
// max_fps = 0 means no limit, no max_fps leaves the built-in pacing.
std::function<bool(const std::string&, WindowSettings&)> IntoOptional(
    std::optional<int> WindowSettings::*field, int low, int high) {
  return [field, low, high](const std::string& v, WindowSettings& s) {
    int n = 0;
    if (!ParseInt(v, low, high, n)) return false;
    s.*field = n;
    return true;
  };
}

const std::vector<KeyRule>& KeyRules() {
  // Built once, on the first call. The order here is also the order in which the unknown-key
  // message lists the keys.
  static const std::vector<KeyRule> rules = {
      {"fullscreen", true, "ask, yes, no or desktop", "ask",
       [](const std::string& v, WindowSettings& s) {
         const std::string l = Lower(v);
         if (l == "ask") s.fullscreen = FullScreenSetting::Ask;
         else if (l == "yes") s.fullscreen = FullScreenSetting::Yes;
         else if (l == "no") s.fullscreen = FullScreenSetting::No;
         else if (l == "desktop") s.fullscreen = FullScreenSetting::Desktop;
         else return false;
         return true;
       }},
      {"monitor", false, "a monitor number from 0 (the primary) to 63", "0",
       [](const std::string& v, WindowSettings& s) { return ParseInt(v, 0, 63, s.monitor); }},
      {"x", false, "a whole number of pixels from -32768 to 32767", "centred",
       IntoOptional(&WindowSettings::x, -32768, 32767)},
      {"y", false, "a whole number of pixels from -32768 to 32767", "centred",
       IntoOptional(&WindowSettings::y, -32768, 32767)},
      {"width", false, "a whole number of pixels from 16 to 16384", "the program's own",
       IntoOptional(&WindowSettings::width, 16, 16384)},
      {"height", false, "a whole number of pixels from 16 to 16384", "the program's own",
       IntoOptional(&WindowSettings::height, 16, 16384)},
      {"max_fps", true, "frames per second from 0 (no limit) to 1000", "the built-in pacing",
       IntoOptional(&WindowSettings::max_fps, 0, 1000)},
      {"remember", false, "yes or no", "no",
       [](const std::string& v, WindowSettings& s) { return ParseYesNo(v, s.remember); }},
  };
  return rules;
}

std::vector<std::string> SplitLines(const std::string& text, std::string& newline) {
  // One "\r\n" anywhere selects that ending for the whole text when it is put together again; text
  // without one, empty text included, gets "\n".
  newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  return Lines(text);
}

// The line of `key` with its value replaced, keeping its indentation, the key as written and
// an inline comment after the value.
std::string ReplaceValue(const std::string& line, const std::string& value) {
  // Both "=" and ":" count as the separator here, but the rewritten line always has " = ". A line
  // with neither is returned unchanged.
  const std::size_t eq = line.find_first_of("=:");
  if (eq == std::string::npos) return line;
  std::string head = line.substr(0, eq);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
  std::string comment;
  for (std::size_t i = eq + 1; i < line.size(); ++i) {
    // A semicolon starts a comment only after white space, so the one in "a;b" belongs to the
    // value.
    if (line[i] == ';' && i > 0 && std::isspace(static_cast<unsigned char>(line[i - 1]))) {
      // Steps back over the blanks before the semicolon so that they stay with the comment: "  x =
      // 100 ; left" with the value 5 becomes "  x = 5 ; left".
      std::size_t from = i;
      while (from > eq + 1 && std::isspace(static_cast<unsigned char>(line[from - 1]))) --from;
      comment = line.substr(from);
      break;
    }
  }
  return head + " = " + value + comment;
}

}  // namespace

// Goes through the entries in file order and sorts each one out by section, then binding, then
// instrument, then ordinary key. Later lines overwrite earlier ones, so the last valid line of a
// repeated key counts.
WindowSettings ReadWindowSettings(const IniContents& contents, const std::string& section,
                                  SettingsKeys keys, const std::string& file,
                                  std::vector<std::string>& problems) {
  WindowSettings settings;
  // The contents carry only the first bad line, so at most one such message appears however many
  // there are.
  if (contents.bad_line > 0) {
    problems.push_back(Where(file, contents.bad_line) +
                       ": not a [section] or a key = value line; the line is left out");
  }
  std::vector<std::string> unknown_sections;
  for (const IniEntry& e : contents.entries) {
    if (!IsProgramSection(e.section)) {
      // An unknown section is reported once, at its first entry, and not again for each key in it.
      // This comparison is exact, so two spellings that differ in case give two messages.
      if (std::find(unknown_sections.begin(), unknown_sections.end(), e.section) ==
          unknown_sections.end()) {
        unknown_sections.push_back(e.section);
        problems.push_back(Where(file, e.line) + ": unknown section [" + Quoted(e.section) +
                           "]; the sections are " + ProgramSectionsText());
      }
      continue;
    }
    // Sections of other displays are valid in the shared file and are passed over silently, which
    // is why the unknown-section check comes first.
    if (!SameName(e.section, section)) continue;
    // Has to come before the lookups below, which would report every binding as an unknown key.
    if (e.key.find('.') != std::string::npos) continue;  // a binding (controls/bindings.h)
    const std::vector<std::string> instruments = InstrumentsOf(section);
    const auto instrument = std::find_if(instruments.begin(), instruments.end(),
                                         [&](const std::string& n) { return SameName(e.key, n); });
    if (instrument != instruments.end()) {
      InstrumentSetting place;
      // Takes the spelling from the program list, not from the file, so the exact comparison in
      // the erase below also finds an instrument written in another case.
      place.name = *instrument;
      if (!ParsePlace(e.value, place)) {
        problems.push_back(Where(file, e.line) + ": " + *instrument + " = " + Quoted(e.value) +
                           " is not X Y SIZE (the square's corner from the window's, from "
                           "-32768 to 32767, and its side, 16 to 16384 pixels); the line is "
                           "left out");
        continue;
      }
      // Removing the earlier entry keeps each instrument once. A repeated one takes its position
      // in the list from its last valid line.
      std::erase_if(settings.instruments,
                    [&](const InstrumentSetting& s) { return s.name == place.name; });
      settings.instruments.push_back(place);
      continue;
    }
    const auto& rules = KeyRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const KeyRule& r) {
      // A panel-only rule does not match for a Radio program, so "fullscreen" there ends in the
      // unknown-key message, whose list leaves it out too.
      return SameName(e.key, r.name) && (!r.panels_only || keys == SettingsKeys::Panel);
    });
    if (rule == rules.end()) {
      std::string known;
      for (const KeyRule& r : rules) {
        if (r.panels_only && keys != SettingsKeys::Panel) continue;
        known += known.empty() ? "" : ", ";
        known += r.name;
      }
      for (const std::string& n : instruments) known += ", " + n;
      problems.push_back(Where(file, e.line) + ": unknown key '" + Quoted(e.key) + "' in [" + section +
                         "] is left out; the keys are " + known);
      continue;
    }
    // The reader works on a copy that is taken over only on success, so a refused value cannot
    // leave a partial change behind.
    WindowSettings tried = settings;
    if (rule->read(e.value, tried)) {
      settings = tried;
    } else {
      problems.push_back(Where(file, e.line) + ": " + rule->name + " = " + Quoted(e.value) +
                         " is not " + rule->expected + "; " + rule->name + " stays " +
                         rule->default_text);
    }
  }
  return settings;
}

// The line numbers in `entries` count from 1 and must belong to exactly this `text`. Existing keys
// are replaced in place first and new ones inserted afterwards, because an insertion would shift
// the lines those numbers refer to.
std::string SetIniValues(const std::string& text, const std::vector<IniEntry>& entries,
                         const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::string newline;
  std::vector<std::string> lines = SplitLines(text, newline);
  int last_line_of_section = 0;
  for (const IniEntry& e : entries) {
    if (SameName(e.section, section) && e.line > 0) {
      last_line_of_section = std::max(last_line_of_section, e.line);
    }
  }
  std::vector<std::string> added;
  for (const auto& [key, value] : values) {
    int line = 0;
    for (const IniEntry& e : entries) {
      // No break: the last matching line wins, the same one whose value takes effect when the
      // section is read.
      if (SameName(e.section, section) && SameName(e.key, key)) line = e.line;
    }
    // A key not found (0), or a line number outside the text, is treated as a new key instead of
    // being used as an index.
    if (line > 0 && line <= static_cast<int>(lines.size())) {
      lines[line - 1] = ReplaceValue(lines[line - 1], value);
    } else {
      added.push_back(key + " = " + value);
    }
  }
  if (!added.empty()) {
    if (last_line_of_section > 0 && last_line_of_section <= static_cast<int>(lines.size())) {
      lines.insert(lines.begin() + last_line_of_section, added.begin(), added.end());
    } else {
      // Sets the new section off with a blank line, unless the text is empty or already ends in
      // one.
      if (!lines.empty() && !lines.back().empty()) lines.push_back("");
      lines.push_back("[" + section + "]");
      lines.insert(lines.end(), added.begin(), added.end());
    }
  }
  std::string out;
  // Every line gets the ending, the last one too, so text that lacked a final line break gains
  // one.
  for (const std::string& l : lines) out += l + newline;
  return out;
}

std::string SettingsPlace(const std::string& file, int line) { return Where(file, line); }

std::vector<std::string> SettingsFolders(
    SettingsFolderStyle style, const std::string& program_folder,
    const std::function<std::optional<std::string>(const std::string&)>& environment) {
  std::vector<std::string> folders;
  // Comes first, so a file beside the program wins over the one in the user's folder.
  if (!program_folder.empty()) folders.push_back(program_folder);
  // Treats a variable that is set but empty as not set; otherwise an empty HOME would lead to
  // "/.config/zerafin".
  const auto set = [&environment](const char* name) -> std::optional<std::string> {
    auto v = environment(name);
    if (!v || v->empty()) return std::nullopt;
    return v;
  };
  if (style == SettingsFolderStyle::Windows) {
    if (auto appdata = set("APPDATA")) folders.push_back(*appdata + "\\Zerafin");
    return folders;
  }
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  const auto xdg = set("XDG_CONFIG_HOME");
  // front() relies on `set` having dropped the empty string. A relative path falls through to
  // HOME.
  if (xdg && xdg->front() == '/') {
    folders.push_back(*xdg + "/zerafin");
  } else if (auto home = set("HOME")) {
    folders.push_back(*home + "/.config/zerafin");
  }
  return folders;
}

LoadedSettings LoadSettings(SettingsOs& os, const std::string& program, SettingsKeys keys) {
  LoadedSettings loaded;
  loaded.section = program;
  const char separator = os.Style() == SettingsFolderStyle::Windows ? '\\' : '/';
  const auto named = os.Environment(kSettingsFileVariable);
  // A file named by the variable is taken without asking whether it exists, so a wrong name shows
  // up as a read problem instead of quietly falling back to the folders.
  if (named && !named->empty()) {
    loaded.path = *named;
  } else {
    for (const std::string& folder :
         SettingsFolders(os.Style(), os.ProgramFolder(),
                         [&os](const std::string& n) { return os.Environment(n); })) {
      const std::string candidate = folder + separator + kSettingsFileName;
      // The first folder that has the file wins; files in later folders are not merged in.
      if (os.FileExists(candidate)) {
        loaded.path = candidate;
        break;
      }
    }
  }
  // Having no file is normal: the defaults go back without a problem.
  if (loaded.path.empty()) return loaded;
  bool missing = false;
  std::string error;
  if (!ReadIniFile(loaded.path, loaded.contents, missing, error)) {
    loaded.problems.push_back(loaded.path + ": " + error + "; the program starts without it");
    // Cleared only after the message has used it. The empty path keeps RememberPlacement from
    // writing to a file that could not be read.
    loaded.path.clear();
    return loaded;
  }
  loaded.window = ReadWindowSettings(loaded.contents, program, keys, loaded.path, loaded.problems);
  return loaded;
}

std::string ProblemsText(const LoadedSettings& settings) {
  // A file of thousands of unknown keys makes 20 lines (or one box of them), not thousands.
  constexpr std::size_t kShown = 20;
  std::string text;
  const std::size_t n = settings.problems.size();
  for (std::size_t i = 0; i < n && i < kShown; ++i) text += settings.problems[i] + "\n";
  // With 25 problems the text has 20 lines and then "and 5 more".
  if (n > kShown) text += "and " + std::to_string(n - kShown) + " more\n";
  return text;
}

void ReportProblems(const LoadedSettings& settings, SettingsOs& os,
                    const std::function<void(const std::string&)>& show_box) {
  if (settings.problems.empty()) return;
  const std::string text = ProblemsText(settings);
  ErrorLines(text);
  // The callback may be empty; the check is needed because calling an empty std::function throws.
  if (!os.HasConsole() && show_box) show_box(text);
}

std::string UsePrimaryForMissingMonitor(LoadedSettings& settings, int monitor_count) {
  const int monitor = settings.window.monitor;
  // Monitors count from 0, so with two of them 0 and 1 exist and 2 is missing: kept_monitor
  // becomes 2 and this start uses 0. Monitor 0 passes whatever the count, even if it is 0.
  if (monitor == 0 || monitor < monitor_count) return {};
  settings.kept_monitor = monitor;
  settings.window.monitor = 0;
  return "monitor " + std::to_string(monitor) + " is not there (" +
         std::to_string(monitor_count) + (monitor_count == 1 ? " monitor" : " monitors") +
         "): the window opens on the primary monitor this time; the setting is kept";
}

bool RememberPlacement(const LoadedSettings& settings, const WindowPlacement& placement,
                       std::string& error) {
  // Nothing to remember, or no file to write to, counts as success, so false always comes from the
  // write itself.
  if (!settings.window.remember || settings.path.empty()) return true;
  // While the named monitor is missing, the window's actual monitor is not written; only its
  // position and size are.
  const int monitor = settings.kept_monitor ? *settings.kept_monitor : placement.monitor;
  return WriteIniValues(settings.path, settings.section,
                        {{"monitor", std::to_string(monitor)},
                         {"x", std::to_string(placement.x)},
                         {"y", std::to_string(placement.y)},
                         {"width", std::to_string(placement.width)},
                         {"height", std::to_string(placement.height)}},
                        error);
}
