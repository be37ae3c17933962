/*
 * Checks the byte layout of a request block from both sides: the header writers must produce a
 * block laid out by hand, and the walker must read the same block back. Both share kTwoRecords, 35
 * bytes with the read record at 0, the write record at 18 and the terminator at 31. Damaged copies
 * of it then show where a walk gives up, and a last test covers the version words.
 */
#include "link/request_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A read of 2 bytes at 0x0C4E and a write of one byte at 0x0100, laid out by hand.
const std::vector<std::uint8_t> kTwoRecords = {
    1,    0,    0, 0, 0x4E, 0x0C, 0, 0, 2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12,  // read header
    0xAA, 0xBB,                                                              // its data space
    2,    0,    0, 0, 0x00, 0x01, 0, 0, 1, 0, 0, 0,                          // write header
    0x5A,                                                                    // its byte
    0,    0,    0, 0,                                                        // terminator
};

TEST(RequestBlock, HeadersAreWrittenAsTheWireLaysThemOut) {
  // With a 0xEE fill, a byte that nobody writes shows up in the final comparison; a zero fill
  // would hide a forgotten zero.
  std::vector<std::uint8_t> block(kTwoRecords.size(), 0xEE);
  std::uint8_t* data = PutReadHeader(block.data(), 0x0C4E, 2, 0x12345678);
  data[0] = 0xAA, data[1] = 0xBB;
  // Records follow each other without padding, so this header starts at 16 + 2 = 18, not on a
  // multiple of 4.
  data = PutWriteHeader(data + 2, 0x0100, 1);
  data[0] = 0x5A;
  PutU32(data + 1, kEndId);
  EXPECT_EQ(block, kTwoRecords);
}

TEST(RequestBlock, WalkFindsEachRecordAndTheTerminator) {
  std::vector<BlockRecord> seen;
  const auto end = WalkBlock(kTwoRecords.data(), kTwoRecords.size(),
                             [&](const BlockRecord& r) { seen.push_back(r); });
  ASSERT_EQ(end, kTwoRecords.size() - 4);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, kReadId);
  EXPECT_EQ(seen[0].offset, 0x0C4Eu);
  EXPECT_EQ(seen[0].count, 2u);
  EXPECT_EQ(seen[0].at, 0u);
  EXPECT_EQ(seen[0].data, 16u);
  EXPECT_EQ(seen[1].id, kWriteId);
  EXPECT_EQ(seen[1].offset, 0x0100u);
  EXPECT_EQ(seen[1].at, 18u);
  EXPECT_EQ(seen[1].data, 30u);
}

TEST(RequestBlock, MalformedBlocksStopTheWalkWhereTheyGoWrong) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    std::size_t visited;  // whole records before the fault
  };
  auto with = [](std::size_t at, std::uint32_t word) {
    std::vector<std::uint8_t> b = kTwoRecords;
    PutU32(b.data() + at, word);
    return b;
  };
  auto cut = [](std::size_t bytes) {
    return std::vector<std::uint8_t>(kTwoRecords.begin(), kTwoRecords.begin() + bytes);
  };
  // A count of 6 for the write ends at 30 + 6 = 36, one past the 35 bytes there are. For the
  // wrapping count, 16 + 0xFFFFFFFF is 15 in 32 bits and would seem to fit.
  const Case cases[] = {
      {"empty", {}, 0},
      {"shorter than a terminator", {0, 0, 0}, 0},
      {"unknown identifier", with(18, 3), 1},
      {"terminator missing", cut(kTwoRecords.size() - 1), 2},
      {"header cut short", cut(18 + 11), 1},
      {"data past the block", with(18 + 8, 6), 1},
      {"count that wraps", with(8, 0xFFFFFFFF), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t visited = 0;
    // The visitor has already run for the whole records before the fault when the walk returns
    // nullopt.
    EXPECT_EQ(WalkBlock(c.block.data(), c.block.size(), [&](const BlockRecord&) { ++visited; }),
              std::nullopt);
    EXPECT_EQ(visited, c.visited);
  }
  // Only the low half of an identifier word counts.
  const auto high = with(18, 0xABCD0000 | kWriteId);
  EXPECT_EQ(TerminatorPosition(high.data(), high.size()), kTwoRecords.size() - 4);
  const auto end_with_high_bits = with(0, 0x00010000);
  EXPECT_EQ(TerminatorPosition(end_with_high_bits.data(), end_with_high_bits.size()), 0u);
}

TEST(RequestBlock, VersionWords) {
  EXPECT_EQ(SimulatorVersionWord(6), 0xFADE0006u);
  EXPECT_TRUE(HasSimulatorTag(0xFADE0006u));
  EXPECT_FALSE(HasSimulatorTag(0x12340006u));
  EXPECT_EQ(SimulatorCode(0xFADE0006u), 6u);
  // The handshake word lies inside the simulator version; both are the interface's own.
  for (std::uint64_t o : {0x3304, 0x3308, 0x330A, 0x330B}) EXPECT_TRUE(IsVersionWord(o)) << o;
  // The last offset ends in 0x3304, so narrowing it to 16 bits before the range test would wrongly
  // accept it.
  for (std::uint64_t o : {0x3303ULL, 0x330CULL, 0x1000033304ULL})
    EXPECT_FALSE(IsVersionWord(o)) << o;
}

}  // namespace
