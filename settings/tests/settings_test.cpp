// The settings file: keys and values, problems, lookup folders, and writing a placement back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "settings/settings.h"
#include "zerafin_programs.h"

namespace {

IniContents Section(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
  IniContents c;
  int line = 1;
  for (const auto& [k, v] : keys) c.entries.push_back({section, k, v, ++line});
  return c;
}

TEST(ReadWindowSettings, EachKeyAndItsValues) {
  struct Case {
    const char* key;
    const char* value;
    SettingsKeys keys;
    WindowSettings want;
    bool problem;
  };
  // Starts from the defaults and lets the row change only the fields it names. The whole structure
  // is compared below, so a key that also disturbed another field would fail its row.
  const auto with = [](auto set) {
    WindowSettings s;
    set(s);
    return s;
  };
  // All defaults. A row that wants this either sets a value equal to the default (remember = no)
  // or has its value refused, and only the problem flag tells the two apart.
  const WindowSettings none;
  // Several rows sit at a limit: width 0 is refused while max_fps 0 is taken, 1001 is over the
  // frame limit, and an instrument side of 16 passes where 15 does not. x may be negative, but
  // monitor may not. Keys match in any case, and an instrument's name is stored in lower case.
  const Case cases[] = {
      {"fullscreen", "ask", SettingsKeys::Panel, none, false},
      {"fullscreen", "yes", SettingsKeys::Panel,
       with([](auto& s) { s.fullscreen = FullScreenSetting::Yes; }), false},
      {"fullscreen", "No", SettingsKeys::Panel,
       with([](auto& s) { s.fullscreen = FullScreenSetting::No; }), false},
      {"fullscreen", "desktop", SettingsKeys::Panel,
       with([](auto& s) { s.fullscreen = FullScreenSetting::Desktop; }), false},
      {"fullscreen", "maybe", SettingsKeys::Panel, none, true},
      {"fullscreen", "yes", SettingsKeys::Radio, none, true},  // the radio has no full screen
      {"monitor", "1", SettingsKeys::Radio, with([](auto& s) { s.monitor = 1; }), false},
      {"monitor", "-1", SettingsKeys::Radio, none, true},
      {"monitor", "first", SettingsKeys::Radio, none, true},
      {"x", "100", SettingsKeys::Panel, with([](auto& s) { s.x = 100; }), false},
      {"x", "-1280", SettingsKeys::Panel, with([](auto& s) { s.x = -1280; }), false},
      {"y", "+60", SettingsKeys::Panel, with([](auto& s) { s.y = 60; }), false},
      {"y", "60px", SettingsKeys::Panel, none, true},
      {"y", "", SettingsKeys::Panel, none, true},
      {"width", "640", SettingsKeys::Radio, with([](auto& s) { s.width = 640; }), false},
      {"width", "0", SettingsKeys::Radio, none, true},
      {"height", "99999999999", SettingsKeys::Radio, none, true},
      {"max_fps", "0", SettingsKeys::Panel, with([](auto& s) { s.max_fps = 0; }), false},
      {"max_fps", "60", SettingsKeys::Panel, with([](auto& s) { s.max_fps = 60; }), false},
      {"max_fps", "1001", SettingsKeys::Panel, none, true},
      {"max_fps", "60", SettingsKeys::Radio, none, true},
      {"remember", "yes", SettingsKeys::Radio, with([](auto& s) { s.remember = true; }), false},
      {"remember", "no", SettingsKeys::Radio, none, false},
      {"remember", "sometimes", SettingsKeys::Radio, none, true},
      {"Width", "320", SettingsKeys::Radio, with([](auto& s) { s.width = 320; }), false},
      {"monitr", "1", SettingsKeys::Panel, none, true},
      // An instrument in its own place: X Y SIZE, the square's corner and side in pixels.
      {"airspeed", "10 20 180", SettingsKeys::Panel,
       with([](auto& s) { s.instruments = {{"airspeed", 10, 20, 180}}; }), false},
      {"Vertical_Speed", " -40  300 16 ", SettingsKeys::Panel,
       with([](auto& s) { s.instruments = {{"vertical_speed", -40, 300, 16}}; }), false},
      {"attitude", "10 20", SettingsKeys::Panel, none, true},
      {"attitude", "10 20 15", SettingsKeys::Panel, none, true},
      {"attitude", "10 20 180 5", SettingsKeys::Panel, none, true},
      {"attitude", "left top big", SettingsKeys::Panel, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    // A new list for each row, so the count checked below belongs to that row alone.
    std::vector<std::string> problems;
    const WindowSettings got =
        ReadWindowSettings(Section("zerafinGL135", {{c.key, c.value}}), "zerafinGL135", c.keys,
                           "/cockpit/zerafin.ini", problems);
    EXPECT_EQ(got, c.want);
    // This has to be an ASSERT because problems[0] is read next. It leaves the whole test, so the
    // rows after a wrong count are not run, while a wrong value above lets them go on.
    ASSERT_EQ(problems.size(), c.problem ? 1u : 0u);
    if (c.problem) {
      // Names the file, the line and the key, once.
      EXPECT_NE(problems[0].find("/cockpit/zerafin.ini, line 2"), std::string::npos) << problems[0];
      EXPECT_NE(problems[0].find(c.key), std::string::npos) << problems[0];
    }
  }
}

TEST(ReadWindowSettings, InstrumentsArePlacedOnlyInTheSectionsOfPanelsThatHaveThem) {
  std::vector<std::string> problems;
  // The last line of an instrument counts; the order is the file's.
  const WindowSettings panel = ReadWindowSettings(
      Section("zerafinGL136", {{"heading", "0 0 100"}, {"airspeed", "1 2 30"},
                               {"heading", "5 6 70"}}),
      "zerafinGL136", SettingsKeys::Panel, "z.ini", problems);
  EXPECT_TRUE(problems.empty());
  // The first heading line is dropped, not overwritten in its place: heading comes after airspeed
  // because its last line does. An update in place would give heading first and fail the ordered
  // comparison.
  const std::vector<InstrumentSetting> want = {{"airspeed", 1, 2, 30}, {"heading", 5, 6, 70}};
  EXPECT_EQ(panel.instruments, want);
  // The radio and the VOR panel place nothing: an unknown key, as any other.
  for (const char* section : {"ZerafinRADIO", "zerafinGLVOR"}) {
    problems.clear();
    // Panel keys are passed even for the radio's section, so it is the section name, not the kind
    // of keys, that makes the instrument unknown here.
    const WindowSettings other =
        ReadWindowSettings(Section(section, {{"airspeed", "0 0 100"}}), section,
                           SettingsKeys::Panel, "z.ini", problems);
    EXPECT_TRUE(other.instruments.empty());
    ASSERT_EQ(problems.size(), 1u) << section;
    EXPECT_NE(problems[0].find("unknown key 'airspeed'"), std::string::npos) << problems[0];
  }
}

// One reader call meets a bad value, another program's section, a section of no program and a line
// that could not be read. Three of these make a problem, and x and width still arrive.
TEST(ReadWindowSettings, ABadKeyKeepsItsDefaultAndTheOthersStillApply) {
  std::vector<std::string> problems;
  IniContents c = Section("zerafinGLVOR", {{"x", "100"}, {"y", "sixty"}, {"width", "640"}});
  c.entries.push_back({"ZerafinRADIO", "x", "5", 9});      // another program's section
  c.entries.push_back({"zerafinGL315", "x", "5", 11});     // a section of no program
  c.entries.push_back({"zerafinGL315", "y", "5", 12});
  c.bad_line = 7;
  const WindowSettings got =
      ReadWindowSettings(c, "zerafinGLVOR", SettingsKeys::Panel, "z.ini", problems);
  EXPECT_EQ(got.x, 100);
  // A refused value leaves the field empty rather than 0, so "not set" stays distinct from a real
  // coordinate of 0.
  EXPECT_EQ(got.y, std::nullopt);
  EXPECT_EQ(got.width, 640);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("z.ini, line 7"), std::string::npos) << problems[0];
  EXPECT_NE(problems[1].find("line 3: y = sixty"), std::string::npos) << problems[1];
  // The full text is compared, including the list of sections, so adding a display program or
  // rewording the message means changing this string too.
  EXPECT_EQ(problems[2],
            "z.ini, line 11: unknown section [zerafinGL315]; the sections are [ZerafinRADIO], "
            "[zerafinGL135], [zerafinGL136] and [zerafinGLVOR]");
}

// Every display of the list of programs has its section: its keys are read, and the other
// displays' sections are no problem.
TEST(ReadWindowSettings, EveryListedDisplayReadsItsOwnSection) {
  IniContents c;
  int line = 0, displays = 0;
  for (const ListedProgram& p : kListedPrograms) {
    // Each display gets its own x: 10 for the first, 20 for the second, and so on. The braces
    // evaluate from left to right, so ++line has happened before the last member reads line.
    if (p.IsDisplay()) c.entries.push_back({p.section, "x", std::to_string(++line * 10), line});
  }
  for (const ListedProgram& p : kListedPrograms) {
    // Must skip the same programs as the loop above, because the expected x is worked out from the
    // count of displays passed so far.
    if (!p.IsDisplay()) continue;
    SCOPED_TRACE(p.name);
    ++displays;
    std::vector<std::string> problems;
    const SettingsKeys keys =
        p.kind == ProgramKind::kPanel ? SettingsKeys::Panel : SettingsKeys::Radio;
    const WindowSettings got = ReadWindowSettings(c, p.section, keys, "z.ini", problems);
    // The third display must read 30. A reader that took a neighbour's section would give 20 or 40
    // instead.
    EXPECT_EQ(got.x, displays * 10);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
  // Without this, a list holding no displays would pass with nothing checked.
  EXPECT_GT(displays, 0);
}

// Thousands of bad keys make 20 lines and a count, and input quoted in a line is cut short.
TEST(ReadWindowSettings, ManyProblemsAreCountedAndLongInputIsCut) {
  IniContents contents;
  for (int i = 0; i < 1000; ++i) {
    contents.entries.push_back({"zerafinGL135", "unknown" + std::to_string(i), "1", i + 2});
  }
  contents.entries.push_back({"zerafinGL135", "x", std::string(100000, '9'), 1002});
  LoadedSettings loaded;
  loaded.window = ReadWindowSettings(contents, "zerafinGL135", SettingsKeys::Panel, "f.ini",
                                     loaded.problems);
  // 1000 unknown keys and one oversized x. The reader itself keeps every problem; the limit of 20
  // belongs to ProblemsText.
  ASSERT_EQ(loaded.problems.size(), 1001u);
  EXPECT_LT(loaded.problems.back().size(), 600u) << "the long value is quoted whole";
  // The quote keeps the first 200 characters and marks the cut with three dots.
  EXPECT_NE(loaded.problems.back().find(std::string(200, '9') + "..."), std::string::npos);
  const std::string shown = ProblemsText(loaded);
  // 20 problems and the closing count, each on a line of its own: 1001 - 20 = 981 are left for the
  // count. A line break inside a problem would upset this number.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 21);
  EXPECT_NE(shown.find("\nand 981 more\n"), std::string::npos) << shown.substr(shown.size() - 100);
}

TEST(SettingsFolders, BesideTheProgramThenTheUsersConfigFolder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    SettingsFolderStyle style;
    Env env;
    std::vector<std::string> want;
  };
  // The style is an argument, so both platforms' rules run on every platform. A relative
  // XDG_CONFIG_HOME is passed over in favour of HOME, an empty one with no HOME leaves just the
  // program's folder, and the Windows style looks at APPDATA and ignores HOME.
  const Case cases[] = {
      {SettingsFolderStyle::Posix, {{"HOME", "/home/ana"}}, {"/opt/z", "/home/ana/.config/zerafin"}},
      {SettingsFolderStyle::Posix,
       {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}},
       {"/opt/z", "/cfg/zerafin"}},
      {SettingsFolderStyle::Posix,
       {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "relative"}},
       {"/opt/z", "/home/ana/.config/zerafin"}},
      {SettingsFolderStyle::Posix, {{"XDG_CONFIG_HOME", ""}}, {"/opt/z"}},
      {SettingsFolderStyle::Windows,
       {{"APPDATA", "C:\\Users\\ana\\AppData\\Roaming"}, {"HOME", "/home/ana"}},
       {"/opt/z", "C:\\Users\\ana\\AppData\\Roaming\\Zerafin"}},
      {SettingsFolderStyle::Windows, {}, {"/opt/z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.back());
    const auto got = SettingsFolders(c.style, "/opt/z", [&c](const std::string& n) {
      auto it = c.env.find(n);
      // An absent variable gives nullopt, while one set to "" gives an empty string, which the
      // fourth row needs. The explicit optional gives both branches of the conditional a common
      // type.
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(got, c.want);
  }
}

// The edit works on the text, so comments, blank lines and the order of sections must come through
// unchanged. Only the line of a changed key is rewritten, in the form "key = value": x=1 comes
// back as x = 2.
TEST(SetIniValues, ReplacesKeysInPlaceAddsTheRestAndKeepsEverythingElse) {
  const std::string text =
      "; my cockpit\n"
      "[zerafinGL135]\n"
      "# left monitor\n"
      "x = 10 ; moved by hand\n"
      "remember = yes\n"
      "\n"
      "[zerafinGLVOR]\n"
      "x = 700\n";
  // What the reader would give for the text above, written by hand. The last number is the line in
  // the text, counted from 1 with comments and blank lines included, so editing the text means
  // renumbering these.
  const std::vector<IniEntry> entries = {{"zerafinGL135", "x", "10", 4},
                                         {"zerafinGL135", "remember", "yes", 5},
                                         {"zerafinGLVOR", "x", "700", 8}};
  struct Case {
    const char* section;
    std::vector<std::pair<std::string, std::string>> values;
    std::string want;
  };
  // The first row replaces x and keeps the comment behind it, then adds y after the section's last
  // key, before the blank line. The second changes x in one section and leaves the x of the other
  // alone. The third has no section to edit, so one is added at the end after a blank line.
  const Case cases[] = {
      {"zerafinGL135",
       {{"x", "100"}, {"y", "60"}},
       "; my cockpit\n[zerafinGL135]\n# left monitor\nx = 100 ; moved by hand\nremember = yes\n"
       "y = 60\n\n[zerafinGLVOR]\nx = 700\n"},
      {"zerafinGLVOR", {{"x", "5"}}, "; my cockpit\n[zerafinGL135]\n# left monitor\n"
                                      "x = 10 ; moved by hand\nremember = yes\n\n[zerafinGLVOR]\n"
                                      "x = 5\n"},
      {"ZerafinRADIO", {{"width", "640"}},
       text + "\n[ZerafinRADIO]\nwidth = 640\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(SetIniValues(text, entries, c.section, c.values), c.want);
  }
  // Windows line ends stay Windows line ends.
  EXPECT_EQ(SetIniValues("[zerafinGL136]\r\nx=1\r\n", {{"zerafinGL136", "x", "1", 2}},
                         "zerafinGL136", {{"x", "2"}}),
            "[zerafinGL136]\r\nx = 2\r\n");
}

// Gives each test a temporary tree with bin as the program's folder and config as the user's. Os
// points the lookup at that tree, so LoadSettings works on real files without touching the user's
// own settings.
class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            // A random name: runs of this test in other builds may be going at the same time.
            ("zerafin_settings_" + std::to_string(std::random_device{}()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left under the same name; a path that does not exist is no error here.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "config" / "zerafin");
  }
  // Runs after a failed ASSERT as well, so a failing test leaves no tree behind.
  void TearDown() override { std::filesystem::remove_all(root_); }

  void Write(const std::filesystem::path& p, const std::string& text) {
    // Binary mode keeps \n from becoming \r\n on Windows. The temporary stream closes at the end
    // of the statement, so the text is in the file before the next call reads it.
    std::ofstream(p, std::ios::binary) << text;
  }
  // Returns the exact bytes, with no line end conversion, so two reads can be compared to show
  // that a file was not touched. A file that is missing or empty gives "".
  std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The lookup over a folder tree of the test's own.
  class Os : public SettingsOs {
   public:
    // Keeps a reference and reads root_ at each call, so an Os must not outlive its fixture.
    explicit Os(SettingsFiles& t) : t_(t) {}
    // The platform's own style, so the test's paths are real paths here.
    SettingsFolderStyle Style() override { return PlatformSettingsOs().Style(); }
    std::string ProgramFolder() override { return (t_.root_ / "bin").string(); }
    // Stays the same in tests that load the radio or VOR section, because they pass the section to
    // LoadSettings themselves.
    std::string ProgramName() override { return "zerafinGL135"; }
    std::optional<std::string> Environment(const std::string& name) override {
      // Looks only in the test's map, never in the process environment, so variables set on the
      // developer's machine cannot change a result.
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool FileExists(const std::string& path) override {
      return std::filesystem::is_regular_file(path);
    }
    bool HasConsole() override { return true; }
    // Tests fill this between calls to LoadSettings to change what the next call finds.
    std::map<std::string, std::string> env;

   private:
    SettingsFiles& t_;
  };

  std::filesystem::path root_;
};

TEST_F(SettingsFiles, TheFileBesideTheProgramComesFirstThenTheConfigFolder) {
  Os os(*this);
  const bool windows = os.Style() == SettingsFolderStyle::Windows;
  // The same folder is given through whichever variable the platform's style reads, so the rest of
  // the test is common to both.
  os.env[windows ? "APPDATA" : "XDG_CONFIG_HOME"] = (root_ / "config").string();
  // No file anywhere: nothing found, nothing said, every default.
  LoadedSettings none = LoadSettings(os, "zerafinGL135", SettingsKeys::Panel);
  EXPECT_EQ(none.path, "");
  EXPECT_TRUE(none.problems.empty());
  EXPECT_EQ(none.window, WindowSettings{});

  // SetUp made this folder in lower case. Where file names ignore case this call finds it and does
  // nothing; elsewhere both exist and the style picks the one to write to.
  std::filesystem::create_directories(root_ / "config" / "Zerafin");
  Write(root_ / "config" / (windows ? "Zerafin" : "zerafin") / "zerafin.ini",
        "[zerafinGL135]\nx = 7\n");
  LoadedSettings config = LoadSettings(os, "zerafinGL135", SettingsKeys::Panel);
  EXPECT_EQ(config.window.x, 7);

  // Both files exist from here on. Their different x, 7 and 100, shows which one was read.
  Write(root_ / "bin" / "zerafin.ini", "[zerafinGL135]\nx = 100\nfullscreen = no\n");
  LoadedSettings beside = LoadSettings(os, "zerafinGL135", SettingsKeys::Panel);
  EXPECT_EQ(std::filesystem::path(beside.path), root_ / "bin" / "zerafin.ini");
  EXPECT_EQ(beside.window.x, 100);
  EXPECT_EQ(beside.window.fullscreen, FullScreenSetting::No);

  // A file named in the environment wins; one that is not there is said and left out.
  os.env[kSettingsFileVariable] =
      (root_ / "config" / (windows ? "Zerafin" : "zerafin") / "zerafin.ini").string();
  // The file beside the program is still there with x = 100, so 7 shows that the variable goes
  // before both folders.
  EXPECT_EQ(LoadSettings(os, "zerafinGL135", SettingsKeys::Panel).window.x, 7);
  os.env[kSettingsFileVariable] = (root_ / "nowhere.ini").string();
  LoadedSettings missing = LoadSettings(os, "zerafinGL135", SettingsKeys::Panel);
  // A named file that is missing does not fall back to the folders: both still hold a zerafin.ini,
  // yet every setting is at its default.
  EXPECT_EQ(missing.window, WindowSettings{});
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_NE(missing.problems[0].find("nowhere.ini"), std::string::npos) << missing.problems[0];
}

TEST_F(SettingsFiles, TheReaderGivesEachKeyItsLineAndTheFirstBadLine) {
  const auto file = root_ / "bin" / "lines.ini";
  Write(file,
        "; comment\n"
        "[zerafinGL135]\n"
        "x = 100\n"
        "\n"
        "not a key\n"
        "[ZerafinRADIO]\n"
        "# comment\n"
        "width = 640\n");
  IniContents c;
  bool missing = true;
  std::string error;
  ASSERT_TRUE(ReadIniFile(file.string(), c, missing, error)) << error;
  EXPECT_EQ(c.bad_line, 5);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].key, "x");
  EXPECT_EQ(c.entries[0].value, "100");
  EXPECT_EQ(c.entries[0].line, 3);
  EXPECT_EQ(c.entries[1].section, "ZerafinRADIO");
  EXPECT_EQ(c.entries[1].line, 8);
  // Reuses the variables of the call above, so only the result and the missing flag are checked,
  // not the contents.
  EXPECT_FALSE(ReadIniFile((root_ / "nowhere.ini").string(), c, missing, error));
  EXPECT_TRUE(missing);
}

TEST_F(SettingsFiles, RememberWritesThePlacementAndKeepsCommentsAndOtherSections) {
  Os os(*this);
  const auto file = root_ / "bin" / "zerafin.ini";
  Write(file,
        "; the cockpit, left to right\n"
        "[ZerafinRADIO]\n"
        "; top left\n"
        "remember = yes\n"
        "x = 1\n"
        "[zerafinGLVOR]\n"
        "x = 700\n");
  // Loaded before the VOR section is changed below. RememberPlacement must therefore work from the
  // file as it is when it writes, not as it was at this load, or y = 20 would be lost.
  LoadedSettings radio = LoadSettings(os, "ZerafinRADIO", SettingsKeys::Radio);
  ASSERT_TRUE(radio.window.remember);
  // Another program writes its own section meanwhile: that stays too.
  LoadedSettings vor = LoadSettings(os, "zerafinGLVOR", SettingsKeys::Panel);
  std::string error;
  ASSERT_TRUE(WriteIniValues(vor.path, "zerafinGLVOR", {{"y", "20"}}, error)) << error;
  // The placement is monitor, x, y, width, height, as the checks after the reload show.
  ASSERT_TRUE(RememberPlacement(radio, {1, 30, 40, 640, 482}, error)) << error;

  const std::string text = Read(file);
  EXPECT_NE(text.find("; the cockpit, left to right"), std::string::npos) << text;
  EXPECT_NE(text.find("; top left"), std::string::npos) << text;
  LoadedSettings again = LoadSettings(os, "ZerafinRADIO", SettingsKeys::Radio);
  EXPECT_TRUE(again.problems.empty()) << ProblemsText(again);
  EXPECT_EQ(again.window.monitor, 1);
  EXPECT_EQ(again.window.x, 30);
  EXPECT_EQ(again.window.y, 40);
  EXPECT_EQ(again.window.width, 640);
  EXPECT_EQ(again.window.height, 482);
  // Saving must leave remember in the file, or the next run would stop saving.
  EXPECT_TRUE(again.window.remember);
  LoadedSettings vor_again = LoadSettings(os, "zerafinGLVOR", SettingsKeys::Panel);
  EXPECT_EQ(vor_again.window.x, 700);
  EXPECT_EQ(vor_again.window.y, 20);

  // Monitor 1 is off at this start: the window opens on the primary, where it is remembered
  // relative to the monitor's corner, and the setting keeps monitor 1.
  EXPECT_EQ(UsePrimaryForMissingMonitor(again, 2), "");
  // The second argument is the number of monitors. With 2, monitors 0 and 1 exist and nothing
  // changes; with 1, only 0 is left, so the setting moves to 0 and a note says so.
  const std::string note = UsePrimaryForMissingMonitor(again, 1);
  EXPECT_NE(note.find("monitor 1 is not there"), std::string::npos) << note;
  EXPECT_EQ(again.window.monitor, 0);
  // The window really was on monitor 0, but the file must go on saying 1. Only the position and
  // size are taken from this placement, so plugging the monitor back in brings the window back to
  // it.
  ASSERT_TRUE(RememberPlacement(again, {0, 50, 60, 640, 482}, error)) << error;
  LoadedSettings later = LoadSettings(os, "ZerafinRADIO", SettingsKeys::Radio);
  EXPECT_EQ(later.window.monitor, 1);
  EXPECT_EQ(later.window.x, 50);
  EXPECT_EQ(UsePrimaryForMissingMonitor(later, 2), "");  // back: no word, nothing kept
  EXPECT_FALSE(later.kept_monitor);

  // Without remember nothing is written.
  const std::string before = Read(file);
  // The VOR section has no remember key. Not writing counts as success, so the call returns true
  // and only comparing the file shows that it was left alone.
  ASSERT_TRUE(RememberPlacement(vor_again, {0, 1, 2, 3, 4}, error));
  EXPECT_EQ(Read(file), before);
}

}  // namespace
