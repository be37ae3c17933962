/*
 * Feeds argument lists to ParseRecordArgs in the argc and argv form that main receives, and checks
 * the recording options or the error text that comes back. The good lines share one options
 * object, so each also shows that its ranges replace those of the line before; the bad ones start
 * afresh.
 */
#include "sim/record_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer/data_area.h"

namespace {

// The list is taken by value because argv points into its strings, which must be writable and
// outlive the call. The program name goes in first: inserting it later would move the strings and
// leave those pointers stale.
bool Parse(std::vector<std::string> args, RecordOptions& options, std::string& error) {
  args.insert(args.begin(), "record");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseRecordArgs(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(RecordArguments, GoodCommandLines) {
  RecordOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--out", "f.rec"}, o, error)) << error;
  EXPECT_EQ(o.out_path, "f.rec");
  EXPECT_EQ(o.interval_ms, 100);
  EXPECT_EQ(o.duration_s, 0);
  EXPECT_EQ(o.ranges.size(), DefaultRecordRanges().size());

  // Offsets may mix bases, 1396 being 0x0574, and an entry without a width is one byte wide.
  ASSERT_TRUE(Parse({"--offsets", "0x0580:4,1396:4,0x034E", "--out", "f.rec", "--interval-ms", "50",
                     "--duration-s", "2.5"},
                    o, error))
      << error;
  ASSERT_EQ(o.ranges.size(), 3u);
  EXPECT_EQ(o.ranges[1].offset, 0x0574u);
  EXPECT_EQ(o.ranges[2].width, 1u);
  EXPECT_EQ(o.interval_ms, 50);
  EXPECT_EQ(o.duration_s, 2.5);

  ASSERT_TRUE(Parse({"--all", "--out", "f.rec"}, o, error));
  ASSERT_EQ(o.ranges.size(), 1u);
  EXPECT_EQ(o.ranges[0].width, kAreaBytes);

  // Help is accepted without --out, which is otherwise required.
  ASSERT_TRUE(Parse({"--help"}, o, error));
  EXPECT_TRUE(o.help);
}

// An empty list and a trailing comma both leave an empty entry, which is refused. Numbers must
// parse as a whole, so "1e3" is not taken as 1.
TEST(RecordArguments, BadArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "--out FILE is required"},
      {{"--out"}, "--out needs a value"},
      {{"--out", "f", "--offsets", "0x0580:4,zz"}, "\"zz\""},
      {{"--out", "f", "--offsets", "0x0580:0"}, "\"0x0580:0\""},
      {{"--out", "f", "--offsets", "0xFFFF:2"}, "runs past the end"},
      {{"--out", "f", "--offsets", "0x10000:1"}, "\"0x10000:1\""},
      {{"--out", "f", "--offsets", ""}, "bad entry"},
      {{"--out", "f", "--offsets", "0x0580:4,"}, "bad entry"},
      {{"--out", "f", "--all", "--offsets", "0x0580:4"}, "exclude each other"},
      {{"--out", "f", "--interval-ms", "5"}, "--interval-ms \"5\""},
      {{"--out", "f", "--interval-ms", "1e3"}, "--interval-ms \"1e3\""},
      {{"--out", "f", "--duration-s", "-1"}, "--duration-s \"-1\""},
      {{"--out", "f", "--duration-s", "nan"}, "--duration-s"},
      {{"--out", "f", "--speed", "2"}, "unknown argument \"--speed\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RecordOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c.args, o, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
