// What the settings take from inih: keys with their lines, comments, and the first bad line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/ini_inih.h"
#include "settings/settings.h"

namespace {

// Checks that INI parsing keeps the line of each key and that threads updating one file together
// lose no update. The parsing tests hand text straight to ParseIniText and compare the entries in
// file order. The last test goes through the file system: WriteIniValues makes the updates and
// ReadIniFile reads the outcome back. Its threads share the path and a vector of error texts,
// which is looked at once they have all joined.
TEST(ParseIniText, KeysWithTheirLinesAndTheFirstBadLine) {
  const std::string text =
      "\xEF\xBB\xBF; a comment\r\n"
      "[zerafinGL135]\r\n"
      "  x = 100 ; inline comment\r\n"
      "# another comment\n"
      "this line is not a key\n"
      "y=60\n"
      "[ZerafinRADIO]\n"
      "width = " + std::string(300, '9') + "\n"
      "remember = yes";
  IniContents c;
  ASSERT_TRUE(ParseIniText(text, c));
  EXPECT_EQ(c.bad_line, 5);
  ASSERT_GE(c.entries.size(), 4u);
  struct Want {
    const char* section;
    const char* key;
    const char* value;
    int line;
  };
  const Want want[] = {{"zerafinGL135", "x", "100", 3},
                       {"zerafinGL135", "y", "60", 6},
                       {"ZerafinRADIO", "width", nullptr, 8},
                       {"ZerafinRADIO", "remember", "yes", 9}};
  ASSERT_EQ(c.entries.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_EQ(c.entries[i].section, want[i].section);
    EXPECT_EQ(c.entries[i].key, want[i].key);
    if (want[i].value != nullptr) {
      EXPECT_EQ(c.entries[i].value, want[i].value);
    }
    EXPECT_EQ(c.entries[i].line, want[i].line);
  }
}

TEST(ParseIniText, EmptyTextHasNothing) {
  IniContents c;
  ASSERT_TRUE(ParseIniText("", c));
  EXPECT_TRUE(c.entries.empty());
  EXPECT_EQ(c.bad_line, 0);
}

}  // namespace

// Only a regular file of at most 1 MB is read: a device, a FIFO nobody writes, a folder or a
// huge file give one clear reason at once (and the program its defaults), never a hang.
TEST(ReadIniFile, OnlyRegularFilesOfAtMostAMegabyte) {
  char dir_template[] = "/tmp/zerafin_ini_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string fifo = dir + "/fifo.ini", big = dir + "/big.ini", fine = dir + "/fine.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(big) << "[zerafinGL135]\n; " << std::string(1024 * 1024, 'x') << "\n";
  std::ofstream(fine) << "[zerafinGL135]\nx = 1\n; " << std::string(1000 * 1000, 'x') << "\n";
  struct Case {
    std::string path;
    const char* error;  // "" : read
  } cases[] = {
      {"/dev/zero", "is not a regular file"},
      {fifo, "is not a regular file"},
      {dir, "is not a regular file"},
      {big, "is larger than 1 MB"},
      {fine, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    IniContents contents;
    bool missing = true;
    std::string error;
    EXPECT_EQ(ReadIniFile(c.path, contents, missing, error), *c.error == 0) << error;
    EXPECT_FALSE(missing);
    EXPECT_EQ(error, c.error);
  }
  std::filesystem::remove_all(dir);
}

// The lock beside the file is never followed through a link (which would make or lock its
// target), and a lock that cannot be had says why, not that someone else keeps writing.
TEST(WriteIniValues, TheLockFileIsNotFollowedAndItsErrorIsTheRealOne) {
  char dir_template[] = "/tmp/zerafin_ini_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/zerafin.ini", target = dir + "/elsewhere";
  std::ofstream(path) << "[zerafinGL135]\n";
  ASSERT_EQ(symlink(target.c_str(), (path + ".lock").c_str()), 0);
  std::string error;
  EXPECT_FALSE(WriteIniValues(path, "zerafinGL135", {{"x", "1"}}, error));
  EXPECT_NE(error.find("zerafin.ini.lock: is a symbolic link"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(target));
  std::filesystem::remove(path + ".lock");
  if (geteuid() != 0) {  // root may open anything
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    EXPECT_FALSE(WriteIniValues(path, "zerafinGL135", {{"x", "1"}}, error));
    EXPECT_NE(error.find("cannot be opened: Permission denied"), std::string::npos) << error;
    chmod(dir.c_str(), 0700);
  }
  std::filesystem::remove_all(dir);
}

// The cockpit's displays close together and each writes its own section back into the one
// settings file: every update lands, and nothing is left beside the file but its lock.
TEST(WriteIniValues, ProgramsWritingOneFileTogetherLoseNothing) {
  char dir_template[] = "/tmp/zerafin_ini_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string path = dir + "/zerafin.ini";
  {
    std::ofstream out(path);
    out << "; the cockpit\n";
  }
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  // Sized before the threads start, so each writer fills its own element without a reallocation or
  // a lock.
  std::vector<std::string> errors(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        if (!WriteIniValues(path, "P" + std::to_string(i), {{"x", std::to_string(round)}},
                            errors[i])) {
          return;
        }
      }
    });
  }
  for (std::thread& t : writers) t.join();
  IniContents contents;
  bool missing = true;
  std::string error;
  ASSERT_TRUE(ReadIniFile(path, contents, missing, error)) << error;
  for (int i = 0; i < kWriters; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[i], "");
    int found = 0;
    for (const auto& e : contents.entries) {
      if (e.section == "P" + std::to_string(i) && e.key == "x") {
        ++found;
        // The last round writes 19; an older value here means a later update was lost.
        EXPECT_EQ(e.value, "19");
      }
    }
    EXPECT_EQ(found, 1);
  }
  // Removing a file that is not there just returns false, so the test does not depend on a lock
  // file being left.
  std::filesystem::remove(path + ".lock");
  std::filesystem::remove(path);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove(dir);
}
