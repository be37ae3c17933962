/*
 * Checks the text recording format in both directions, and the replay that plays a recording back
 * into a data area. The format tests parse hand-written text and the writer's own lines, then
 * compare the bytes, times and errors that come out. DemoRecording sends the demo flight through
 * the writer and the parser and keeps the area of each sample, so replay tests can look up what
 * the area should hold at a given time. Update takes playback time in seconds while recordings
 * count milliseconds, so the tests convert between them using the speed.
 */
#include "peer/sources/recording.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "peer/sources/demo_flight.h"
#include "peer/sources/recorder.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RecordingFormat, ParsesValuesLittleEndianWithCommentsAndCrLf) {
  // Mixes CRLF and LF line ends, a leading comment, a comment after the header, a blank line, and
  // tabs and double spaces between fields, all of which the parser must accept.
  const char* text =
      "# a hand-made recording\r\n"
      "zerafin-recording 1   # version\r\n"
      "\r\n"
      "0 0x0580 4 0x12345678\r\n"
      "0 1396 4 0x131\n"  // decimal offset, short value
      "\t250  0x034E 2 0x1805\n"
      "1000 end\n";
  Recording rec;
  std::string error;
  ASSERT_TRUE(ParseRecording(text, "hand.rec", rec, error)) << error;
  // The end line sets end_ms and does not count as a value. The size is asserted because the lines
  // below index into values.
  ASSERT_EQ(rec.values.size(), 3u);
  EXPECT_EQ(rec.end_ms, 1000u);
  const RecordedValue& h = rec.values[0];
  EXPECT_EQ(h.offset, 0x0580u);
  // The digits are written highest byte first but stored lowest first, so 0x12345678 becomes 78 56
  // 34 12.
  EXPECT_EQ(std::vector<std::uint8_t>(rec.bytes.begin() + h.first_byte,
                                      rec.bytes.begin() + h.first_byte + 4),
            (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
  const RecordedValue& a = rec.values[1];
  // Decimal 1396 is 0x0574. Its value 0x131 has fewer digits than the width of 4 allows, so it is
  // filled up with zero high bytes: 31 01 00 00.
  EXPECT_EQ(a.offset, 0x0574u);
  EXPECT_EQ(rec.bytes[a.first_byte], 0x31);
  EXPECT_EQ(rec.bytes[a.first_byte + 1], 0x01);
  EXPECT_EQ(rec.bytes[a.first_byte + 2], 0x00);
  EXPECT_EQ(rec.values[2].t_ms, 250u);
  EXPECT_EQ(rec.bytes[rec.values[2].first_byte], 0x05);  // the low byte, at 0x034E
}

TEST(RecordingFormat, MalformedFilesNameFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* says;
  } cases[] = {
      {"", 1, "empty file"},
      {"# only a comment\n", 1, "empty file"},
      {"0 0x0580 4 0x1\n", 1, "not a recording"},
      {"zerafin-recording 2\n0 0x0580 4 0x1\n", 1, "version 2 is not supported"},
      {"zerafin-recording\n", 1, "version number"},
      {"zerafin-recording 1\n", 1, "holds no values"},
      {"zerafin-recording 1\n-5 0x0580 4 0x1\n", 2, "bad time"},
      {"zerafin-recording 1\n99999999999999999999 0x0580 4 0x1\n", 2, "bad time"},
      {"zerafin-recording 1\n10 0x0580 4 0x1\n5 0x0580 4 0x2\n", 3, "earlier"},
      {"zerafin-recording 1\n0 0xG580 4 0x1\n", 2, "bad offset"},
      {"zerafin-recording 1\n0 0x10000 1 0x1\n", 2, "outside the data area"},
      {"zerafin-recording 1\n0 0xFFFF 2 0x1\n", 2, "outside the data area"},
      {"zerafin-recording 1\n0 0xFFFFFFFF 4 0x1\n", 2, "outside the data area"},
      {"zerafin-recording 1\n0 0x0580 0 0x1\n", 2, "bad width"},
      {"zerafin-recording 1\n0 0x0580 65537 0x1\n", 2, "bad width"},
      {"zerafin-recording 1\n0 0x0580 1 0x123\n", 2, "does not fit in 1 byte"},
      {"zerafin-recording 1\n0 0x0580 2 0x12Z4\n", 2, "bad hex digit"},
      {"zerafin-recording 1\n0 0x0580 2 1234\n", 2, "bad value"},
      {"zerafin-recording 1\n0 0x0580 2 0x\n", 2, "bad value"},
      {"zerafin-recording 1\n0 0x0580 2\n", 2, "expected"},
      {"zerafin-recording 1\n0 0x0580 2 0x1 0x2\n", 2, "expected"},
      {"zerafin-recording 1\n0 0x0580 2 0x1\n100 end\n200 0x0580 2 0x1\n", 4, "after the end"},
      {"zerafin-recording 1\n0 0x0580 2 0x1\n100 finish\n", 3, "expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Recording rec;
    // A leftover value goes in first, so that the emptiness check below shows that a failed parse
    // clears the output.
    rec.values.push_back({});
    std::string error;
    EXPECT_FALSE(ParseRecording(c.text, "bad.rec", rec, error));
    // rfind with position 0 can match only at the start, so this tests that the error begins with
    // file and line.
    EXPECT_EQ(error.rfind("bad.rec:" + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(rec.values.empty());
  }
}

TEST(RecordingFormat, WriterLinesParseBackToTheSameBytes) {
  std::vector<std::uint8_t> bytes(300);
  // Multiplying by 7 modulo 256 gives 256 different bytes before the pattern repeats, so a shifted
  // or swapped byte shows up in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // The 300-byte value at 0xFED4 ends exactly at 0x10000, the last place where it fits.
  std::string text = RecordingHeaderLine() + RecordingValueLine(0, 0x0580, bytes.data(), 4) +
                     RecordingValueLine(5, 0xFED4, bytes.data(), 300) +
                     RecordingValueLine(9, 0, bytes.data() + 9, 1) + RecordingEndLine(20);
  // The first four bytes are 01 08 0F 16, and the writer prints them highest first.
  EXPECT_NE(text.find("0 0x0580 4 0x160F0801\n"), std::string::npos) << text;
  Recording rec;
  std::string error;
  ASSERT_TRUE(ParseRecording(text, "w.rec", rec, error)) << error;
  ASSERT_EQ(rec.values.size(), 3u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), rec.bytes.begin() + rec.values[1].first_byte));
  EXPECT_EQ(rec.bytes[rec.values[2].first_byte], bytes[9]);
  EXPECT_EQ(rec.end_ms, 20u);
}

// A recording of the demo flight's offsets every 100 ms, made by the recorder's writer.
struct DemoRecording {
  std::vector<RecordRange> ranges = DefaultRecordRanges();
  std::vector<DataArea> states;  // the area at each sample
  Recording rec;
  // 300 samples of 100 ms make a recording of 30,000 ms.
  static constexpr int kSamples = 300;
  static constexpr int kStepMs = 100;

  DemoRecording() {
    DemoFlight flight;
    std::ostringstream out;
    RecordingWriter writer(out, ranges, false);
    for (int i = 0; i < kSamples; ++i) {
      DataArea area;
      flight.WriteArea(60.0 + i * kStepMs / 1000.0, area);  // take-off and climb
      // Keeps a copy of the whole area as the expected state for this sample.
      states.push_back(area);
      std::vector<std::uint8_t> bytes;
      for (const RecordRange& r : ranges) {
        // The slices are joined in the order of ranges, the same list the writer was given,
        // because the sample carries no offsets of its own.
        bytes.insert(bytes.end(), area.bytes.begin() + r.offset,
                     area.bytes.begin() + r.offset + r.width);
      }
      // Recording time starts at 0 although the flight starts at second 60.
      writer.Sample(static_cast<std::uint64_t>(i) * kStepMs, bytes);
    }
    // The last sample is at 29,900 ms and the end at 30,000 ms, so the last state also lasts a
    // full step.
    writer.End(kSamples * kStepMs);
    std::string error;
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the test goes on.
    EXPECT_TRUE(ParseRecording(out.str(), "demo", rec, error)) << error;
  }

  // The recorded offsets of `area` equal those of sample `i`.
  ::testing::AssertionResult Matches(const DataArea& area, int i) const {
    // Bytes outside the recorded ranges are not compared, since the recording holds nothing about
    // them.
    for (const RecordRange& r : ranges) {
      for (std::uint32_t k = 0; k < r.width; ++k) {
        if (area.bytes[r.offset + k] != states[i].bytes[r.offset + k]) {
          return ::testing::AssertionFailure()
                 << "sample " << i << " differs at 0x" << std::hex << r.offset + k;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST(Replay, IsExactAtAnyTimeAndSpeed) {
  DemoRecording demo;
  // More values than ranges means the recording holds changes after the first sample, without
  // which the comparisons below would prove little.
  ASSERT_GT(demo.rec.values.size(), static_cast<std::size_t>(demo.ranges.size()));
  // The fixed seed makes a failure repeatable. The generator runs on across the three speeds, so
  // each speed gets different steps.
  std::mt19937 random(7);
  for (double speed : {1.0, 4.0, 0.5}) {
    SCOPED_TRACE(speed);
    std::string error;
    auto replay = MakeReplayOf(demo.rec, speed, false, error);
    ASSERT_TRUE(replay) << error;
    DataArea area;
    double t_ms = 0;
    while (t_ms < DemoRecording::kSamples * DemoRecording::kStepMs - 1) {
      // Recording time divided by speed gives playback time: 2000 ms at speed 4 is reached after
      // 0.5 s.
      ASSERT_TRUE(replay->Update(t_ms / 1000.0 / speed, area, error));
      // A sample holds until the next one, so the division rounds down: 1250 ms belongs to sample
      // 12.
      int sample = static_cast<int>(t_ms) / DemoRecording::kStepMs;
      ASSERT_TRUE(demo.Matches(area, sample)) << "at " << t_ms << " ms";
      // Short steps often stay within one sample, while long ones jump over several whose changes
      // must still be applied.
      t_ms += std::uniform_int_distribution<int>(1, 700)(random);
    }
  }
}

TEST(Replay, PlayedOnceEndsOnItsLastState) {
  DemoRecording demo;
  std::string error;
  auto replay = MakeReplayOf(demo.rec, 1.0, false, error);
  DataArea area;
  EXPECT_TRUE(replay->Update(0, area, error));
  EXPECT_TRUE(replay->Update(30.0, area, error));  // the end line's time itself
  EXPECT_FALSE(replay->Update(30.001, area, error));
  // An empty error tells a normal end from a failure, as Update returns false for both.
  EXPECT_EQ(error, "");
  EXPECT_TRUE(demo.Matches(area, DemoRecording::kSamples - 1));
  EXPECT_FALSE(replay->Update(100, area, error));
  EXPECT_TRUE(demo.Matches(area, DemoRecording::kSamples - 1));
}

TEST(Replay, LoopStartsEveryPassFromTheSameState) {
  DemoRecording demo;
  std::string error;
  auto replay = MakeReplayOf(demo.rec, 2.0, true, error);
  DataArea area;
  // 30 s of recording at speed 2 gives a pass of 15 s.
  const double period_s = DemoRecording::kSamples * DemoRecording::kStepMs / 1000.0 / 2.0;
  // Covers both sides of the wrap at 15 s, a step back from 31 s to 5 s, and a jump over many
  // passes: 1000.02 s is 66 passes plus 10.02 s, which is 20,040 ms into the recording, or sample
  // 200.
  for (double t : {0.0, 10.0, 14.99, 15.0, 15.06, 29.0, 31.0, 5.0, 1000.02}) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(replay->Update(t, area, error));
    double in_pass_ms = std::fmod(t, period_s) * 2000.0;
    // The small addition keeps a product that rounds to just under a sample boundary from being
    // cut down to the sample before.
    EXPECT_TRUE(demo.Matches(area, static_cast<int>(in_pass_ms + 1e-6) / DemoRecording::kStepMs));
  }
}

TEST(Replay, LoopRestoresBytesWrittenOnlyLaterInThePass) {
  Recording rec;
  std::string error;
  ASSERT_TRUE(ParseRecording("zerafin-recording 1\n0 0x10 1 0x01\n500 0x20 1 0x02\n1000 end\n", "r",
                             rec, error));
  auto replay = MakeReplayOf(rec, 1.0, true, error);
  DataArea area;
  // These values are in the area before the first Update. 0x20 is not recorded until 500 ms, so
  // each pass has to begin with 0xBB there.
  area.SetU8(0x10, 0xAA);
  area.SetU8(0x20, 0xBB);
  ASSERT_TRUE(replay->Update(0.6, area, error));
  EXPECT_EQ(area.GetU8(0x10), 0x01);
  EXPECT_EQ(area.GetU8(0x20), 0x02);
  ASSERT_TRUE(replay->Update(1.1, area, error));  // 100 ms into the second pass
  EXPECT_EQ(area.GetU8(0x20), 0xBB);
  // Exactly 500 ms into the second pass: a value is applied at its own time, not after it.
  ASSERT_TRUE(replay->Update(1.5, area, error));
  EXPECT_EQ(area.GetU8(0x20), 0x02);
  EXPECT_EQ(area.GetU8(0x30), 0);  // untouched bytes stay untouched
}

TEST(Replay, RefusesBadSpeedsAndUnreadableFiles) {
  std::string error;
  // NaN needs its own case because every ordering comparison with it is false, so a plain test for
  // speed <= 0 would let it through.
  for (double speed : {0.0, -1.0, kNan, kInf}) {
    SCOPED_TRACE(speed);
    // Cleared so that the message of the previous speed cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(MakeReplay("whatever.rec", speed, false, error));
    EXPECT_NE(error.find("speed"), std::string::npos);
  }
  EXPECT_FALSE(MakeReplay("/nonexistent/flight.rec", 1.0, false, error));
  EXPECT_NE(error.find("/nonexistent/flight.rec"), std::string::npos) << error;
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(MakeReplay(folder, 1.0, false, error));
  EXPECT_NE(error.find(folder + ": is a folder"), std::string::npos) << error;
  // A device never ends; refused before a byte is read (the cap alone would take 512 MiB).
  if (std::filesystem::exists("/dev/zero")) {
    EXPECT_FALSE(MakeReplay("/dev/zero", 1.0, false, error));
    EXPECT_NE(error.find("/dev/zero: is not a regular file"), std::string::npos) << error;
  }

  // The seed and a stack address go into the name to make a clash with another run's file
  // unlikely.
  auto path = std::filesystem::temp_directory_path() /
              ("zerafin-bad-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&error)) + ".rec");
  std::ofstream(path) << "zerafin-recording 1\n0 0x0580 4 0x1\n\n0 0x0580 four 0x1\n";
  EXPECT_FALSE(MakeReplay(path.string(), 1.0, false, error));
  EXPECT_NE(error.find(path.string() + ":4: bad width"), std::string::npos) << error;
  std::filesystem::remove(path);
}

TEST(Replay, TheSampleRecordingIsValid) {
  Recording rec;
  std::string error;
  const std::string path =
      std::string(ZERAFIN_SOURCE_DIR) + "/peer/sources/recordings/demo_flight.rec";
  ASSERT_TRUE(LoadRecording(path, rec, error)) << error;
  EXPECT_GE(rec.end_ms, 60000u);
  // A first value at time 0 gives the replay something to show from its first update.
  EXPECT_EQ(rec.values.front().t_ms, 0u);
}

}  // namespace
