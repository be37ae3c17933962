// What the settings take from inih: keys with their lines, comments, and the first bad line.
#include <gtest/gtest.h>

#include "platform/posix/ini_inih.h"

namespace {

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
