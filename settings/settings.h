#pragma once
// The optional settings file, zerafin.ini: one section per program, named as the program, with
// the window's placement, its full-screen choice, the frame rate limit and whether to remember
// where the window was. Without a file every program starts as it always has.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kSettingsFileName = "zerafin.ini";
// Names a settings file to use in place of the lookup (./run.sh and the tests use it).
inline constexpr const char* kSettingsFileVariable = "ZERAFIN_SETTINGS";

enum class FullScreenSetting { Ask, Yes, No, Desktop };

// Which keys a program's section may hold.
enum class SettingsKeys { Radio, Panel };

// An instrument of a panel given its own place: the top-left corner of its square from the
// window's top-left corner, and the square's side, in the window's pixels.
struct InstrumentSetting {
  std::string name;
  int x = 0, y = 0, size = 0;
  bool operator==(const InstrumentSetting&) const = default;
};

struct WindowSettings {
  FullScreenSetting fullscreen = FullScreenSetting::Ask;
  int monitor = 0;  // 0 is the primary monitor
  // Position relative to the monitor's top-left corner, and the client area's size, in pixels.
  std::optional<int> x, y, width, height;
  std::optional<int> max_fps;  // 0: as fast as the machine allows
  bool remember = false;
  // Panels: the instruments the section places (`airspeed = X Y SIZE`), in file order, each
  // once. Empty: the panel's own layout; otherwise only these are drawn.
  std::vector<InstrumentSetting> instruments;
  bool operator==(const WindowSettings&) const = default;
};

// One key of an INI file as its parser gave it; line 0 when the parser does not know it.
struct IniEntry {
  std::string section, key, value;
  int line = 0;
};

// What an INI reader found: the entries in file order, and the first line that is neither a
// section, a key nor a comment (0: none).
struct IniContents {
  std::vector<IniEntry> entries;
  int bad_line = 0;
};

// Reads an INI file. Returns false with `error` when the file cannot be read; `missing` tells
// a file that is not there from one that cannot be read.
bool ReadIniFile(const std::string& path, IniContents& contents, bool& missing,
                 std::string& error);

// Writes `values` into `section` of the INI file at `path` as it is now (another program may
// have written its own section since this one read it), replacing the keys it already has and
// adding the others, keeping every other line of the file as it was.
bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values,
                    std::string& error);

// The text `text` with `values` set in `section`: a key's last line is replaced (comment lines
// and everything else stay), a new key goes after the section's last key, a new section at the
// end. `entries` are the parser's entries of `text`, with their lines.
std::string SetIniValues(const std::string& text, const std::vector<IniEntry>& entries,
                         const std::string& section,
                         const std::vector<std::pair<std::string, std::string>>& values);

// The section `section` of `contents` as window settings. Each unknown key and each bad value
// adds one problem naming `file`, the line and the key; that key keeps its default. Keys with a
// point in their name bind inputs to the display's controls: the controls read them.
WindowSettings ReadWindowSettings(const IniContents& contents, const std::string& section,
                                  SettingsKeys keys, const std::string& file,
                                  std::vector<std::string>& problems);

// "FILE, line N" (or the file alone when the line is not known), as every problem begins.
std::string SettingsPlace(const std::string& file, int line);

// Where the settings file is looked for, first to last.
enum class SettingsFolderStyle { Posix, Windows };
std::vector<std::string> SettingsFolders(
    SettingsFolderStyle style, const std::string& program_folder,
    const std::function<std::optional<std::string>(const std::string&)>& environment);

// The OS services the lookup needs (platform/<os>/settings_os_<os>.cpp).
class SettingsOs {
 public:
  virtual ~SettingsOs() = default;
  virtual SettingsFolderStyle Style() = 0;
  // The folder of the running program, without a trailing separator, and its file name
  // without the folder (and without ".exe").
  virtual std::string ProgramFolder() = 0;
  virtual std::string ProgramName() = 0;
  virtual std::optional<std::string> Environment(const std::string& name) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // True when the program's messages on stderr reach someone (a console or a terminal).
  virtual bool HasConsole() = 0;
};
SettingsOs& PlatformSettingsOs();

struct LoadedSettings {
  std::string path;  // the file read; empty when there is none
  std::string section;
  IniContents contents;
  WindowSettings window;
  std::vector<std::string> problems;
  // The monitor the settings name when the system did not have it at this start (the window
  // went to the primary one): what RememberPlacement writes back, so the layout is not lost.
  std::optional<int> kept_monitor;
};

// When the settings name a monitor the system does not have (it has `monitor_count`), this
// start uses the primary one and the setting is kept (`kept_monitor`). Returns the one line to
// say about it, or "" when the monitor is there.
std::string UsePrimaryForMissingMonitor(LoadedSettings& settings, int monitor_count);

// Finds and reads the settings of the program named `program` (its section's name).
LoadedSettings LoadSettings(SettingsOs& os, const std::string& program, SettingsKeys keys);

// The problems as one text, one line each ("" when there are none).
std::string ProblemsText(const LoadedSettings& settings);

// Says the problems once: on stderr, and through `show_box` too when the program has no
// console to write to.
void ReportProblems(const LoadedSettings& settings, SettingsOs& os,
                    const std::function<void(const std::string&)>& show_box);

// Where a window was when it closed, to write back with `remember = yes`.
struct WindowPlacement {
  int monitor = 0, x = 0, y = 0, width = 0, height = 0;
};
// Writes the placement into the file the settings came from, when they ask to be remembered
// (with the kept monitor, if the one named was missing).
bool RememberPlacement(const LoadedSettings& settings, const WindowPlacement& placement,
                       std::string& error);
