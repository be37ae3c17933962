/*
 * Exercises recording end to end against a fake link: chosen ranges of the area are sampled over
 * it, written as recording text, parsed back and, in one test, replayed. The fixture owns both the
 * area and the link that reads it, so a test can change bytes in one and compare what comes
 * through the other. The later tests run the recorder's own loop and check when it ends and what
 * it returns.
 */
#include "peer/sources/recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "peer/testing/fake_peer_link_os.h"
#include "peer/sources/recording.h"

namespace {

struct LinkFixture : ::testing::Test {
  FakePeerLinkOs os;
  // Members are built in declaration order, so os has to come before the link constructed from it.
  SimLink link{os};
  void SetUp() override {
    LinkResult r = kLinkOkay;
    ASSERT_TRUE(link.LinkOpen(0, r)) << r;
    for (std::size_t i = 0x4000; i < kAreaBytes; ++i) {
      // The value rises by 3 or 4 from one byte to the next (0x4000 holds 0, 0x4001 holds 3,
      // 0x4002 holds 7), so data copied one place off does not compare equal.
      os.area.bytes[i] = static_cast<std::uint8_t>(i * 31 >> 3);
    }
  }
};

TEST_F(LinkFixture, SamplesTheWholeAreaInAFewExchanges) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  int before = os.exchanges;
  ASSERT_TRUE(SampleRanges(link, {{0, static_cast<std::uint32_t>(kAreaBytes)}}, bytes, error))
      << error;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), os.area.bytes.begin()));
  EXPECT_EQ(bytes.size(), kAreaBytes);
  EXPECT_LE(os.exchanges - before, 3);

  ASSERT_TRUE(SampleRanges(link, {{0xFFF0, 16}, {0x0580, 4}, {0x4000, 1}}, bytes, error));
  // The count still runs from before the whole-area sample, so 4 covers both calls.
  EXPECT_EQ(os.exchanges - before, 4);  // small ranges share one exchange
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 16, os.area.bytes.begin() + 0xFFF0));
  // Results are packed in the order asked for, not by offset: 16 bytes, then 4, so the third range
  // starts at 20.
  EXPECT_EQ(bytes[20], os.area.bytes[0x4000]);
}

TEST_F(LinkFixture, WritesTheFirstSampleWholeAndThenOnlyChanges) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    std::vector<RecordRange> ranges =
        whole ? std::vector<RecordRange>{{0, static_cast<std::uint32_t>(kAreaBytes)}}
              : std::vector<RecordRange>{{0x0580, 4}, {0x0574, 4}, {0x034E, 2}};
    std::ostringstream out;
    RecordingWriter writer(out, ranges, whole);
    std::vector<std::uint8_t> bytes;
    std::string error;
    std::vector<DataArea> states;
    // The area outlives each pass of the outer loop. Without these resets the second pass would
    // start with the first one's final values, and samples 2 and 3 would change nothing.
    os.area.SetU32(0x0580, 0);
    os.area.SetU32(0x0574, 0);
    os.area.SetU16(0x034E, 0);
    os.area.SetU8(0x9000, 0);
    for (int i = 0; i < 4; ++i) {
      if (i == 2) os.area.SetU32(0x0580, 0x12345678);
      if (i == 3) {
        os.area.SetU8(0x034E, 0x05);
        os.area.SetU8(0x0574, 0x99);
        os.area.SetU8(0x9000, 0x42);
      }
      ASSERT_TRUE(SampleRanges(link, ranges, bytes, error)) << error;
      writer.Sample(i * 100, bytes);
      states.push_back(os.area);
    }
    writer.End(400);
    Recording rec;
    ASSERT_TRUE(ParseRecording(out.str(), "rec", rec, error)) << error;
    long first = 0, later = 0;
    for (const RecordedValue& v : rec.values) (v.t_ms == 0 ? first : later)++;
    EXPECT_EQ(first, whole ? 2048 : 3);  // the whole area in 32-byte lines
    // Sample 2 changes one run, 0x0580. Sample 3 changes three, but 0x9000 lies outside the listed
    // ranges, giving 1 + 2 there and 1 + 3 for the whole area.
    EXPECT_EQ(later, whole ? 4 : 3);     // one line per changed run or range, none for sample 1
    // Replaying to each sample's time gives that sample's state back.
    auto replay = MakeReplayOf(rec, 1.0, false, error);
    DataArea area;
    for (int i = 0; i < 4; ++i) {
      // The extra tenth of a millisecond puts the time just past the sample, so floating-point
      // rounding cannot leave it short.
      replay->Update(i * 0.1 + 0.0001, area, error);
      for (const RecordRange& r : ranges) {
        ASSERT_TRUE(std::equal(area.bytes.begin() + r.offset,
                               area.bytes.begin() + r.offset + r.width,
                               states[i].bytes.begin() + r.offset))
            << "sample " << i;
      }
    }
  }
}

TEST_F(LinkFixture, RecordsUntilTheDurationAndStopsCleanlyWhenTheLinkFails) {
  RecordOptions o;
  o.ranges = {{0x0580, 4}};
  o.interval_ms = 20;
  o.duration_s = 0.1;
  std::ostringstream out, err;
  EXPECT_EQ(RunRecorder(link, o, out, err), 0) << err.str();
  Recording rec;
  std::string error;
  ASSERT_TRUE(ParseRecording(out.str(), "rec", rec, error)) << error << out.str();
  EXPECT_EQ(rec.values.size(), 1u);  // nothing changed after the first sample
  EXPECT_GE(rec.end_ms, 100u);

  // Far more failures than the run should need, so no exchange gets through and the output has a
  // header and an end at 0 but no values.
  os.failing_sends = 1000000;
  std::ostringstream out2, err2;
  // Zero means no time limit, which leaves the link failure as the reason to return.
  o.duration_s = 0;
  EXPECT_EQ(RunRecorder(link, o, out2, err2), 1);
  EXPECT_NE(err2.str().find("the exchange with the peer failed"), std::string::npos) << err2.str();
  std::string text = out2.str();
  EXPECT_EQ(text, RecordingHeaderLine() + RecordingEndLine(0));
}

}  // namespace

namespace {

// A long interval neither outlasts the duration nor keeps Ctrl+C waiting.
TEST_F(LinkFixture, LongIntervalsEndWithTheDurationOrTheStopFlag) {
  RecordOptions o;
  o.ranges = {{0x0580, 4}};
  o.interval_ms = 60000;
  o.duration_s = 0.2;
  std::ostringstream out, err;
  EXPECT_EQ(RunRecorder(link, o, out, err), 0);
  volatile std::sig_atomic_t stop = 0;
  o.duration_s = 0;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = 1;
  });
  std::ostringstream out2;
  EXPECT_EQ(RunRecorder(link, o, out2, err, &stop), 0);
  // Joined before the scope ends, since destroying a joinable thread terminates the program and
  // the lambda refers to the local stop.
  stopper.join();
  // Both recordings end where they were told to, not at the next sample a minute later.
  for (const std::string& text : {out.str(), out2.str()}) {
    Recording rec;
    std::string error;
    ASSERT_TRUE(ParseRecording(text, "rec", rec, error)) << error;
    EXPECT_EQ(rec.values.size(), 1u);
    // Both runs are told to end at about 200 ms; 150 leaves room for timing slack while still
    // ruling out an immediate return.
    EXPECT_GE(rec.end_ms, 150u);
    EXPECT_LT(rec.end_ms, 60000u);
  }
}

}  // namespace
