#include "peer/block_processing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds request blocks the way the client lays them out.
struct BlockBuilder {
  std::vector<std::uint8_t> bytes;
  // Appends the word lowest byte first, whatever the byte order of the machine.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  BlockBuilder& Read(std::uint32_t offset, std::uint32_t n) {
    U32(1), U32(offset), U32(n), U32(0x12345678);
    // Reserves the n bytes into which the reply is written in place.
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  BlockBuilder& Write(std::uint32_t offset, std::vector<std::uint8_t> data) {
    U32(2), U32(offset), U32(static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  // Adds the terminator and pads the block with 0xCC up to size. The max keeps a block longer than
  // size from being cut off, so Done(0) gives a block that ends right after its terminator.
  std::vector<std::uint8_t> Done(std::size_t size = 0x8000) {
    U32(0);
    bytes.resize(std::max(size, bytes.size()), 0xCC);
    return bytes;
  }
};

TEST(ProcessBlock, ReadsAndWritesInOrder) {
  DataArea area;
  area.SetU32(0x0580, 0x11223344);
  auto block = BlockBuilder{}.Read(0x0580, 4).Write(0x0580, {9, 8}).Read(0x0580, 4).Done();
  const auto before = block;
  BlockSummary s;
  EXPECT_EQ(ProcessBlock(block.data(), block.size(), area, &s), 1u);
  // The first read stands before the write and so returns the old value, lowest byte first.
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 16, block.begin() + 20),
            (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
  // The two written bytes replace the low half: 0x3344 becomes 0x0809.
  EXPECT_EQ(area.GetU32(0x0580), 0x11220809u);
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 50, block.begin() + 54),
            (std::vector<std::uint8_t>{9, 8, 0x22, 0x11}));
  // Identifiers, headers and the terminator are untouched: read at 0, write at 20, read at 34,
  // terminator at 54.
  for (auto [from, to] : {std::pair{0, 16}, {20, 32}, {34, 50}, {54, 58}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(block[i], before[i]) << i;
  }
  EXPECT_EQ(s.reads, 2);
  EXPECT_EQ(s.writes, 1);
}

TEST(ProcessBlock, EdgeOfTheAreaReadsZerosAndDropsWrites) {
  DataArea area;
  area.bytes[0xFFFE] = 0xAA;
  area.bytes[0xFFFF] = 0xBB;
  // The first read has two bytes inside the area and two beyond it. The second starts at the
  // highest 32-bit offset, where adding the count would wrap round to 1.
  auto block = BlockBuilder{}.Read(0xFFFE, 4).Read(0xFFFFFFFF, 2).Write(0xFFFF, {1, 2, 3}).Done();
  EXPECT_EQ(ProcessBlock(block.data(), block.size(), area), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 16, block.begin() + 20),
            (std::vector<std::uint8_t>{0xAA, 0xBB, 0, 0}));
  // The first record takes 16 + 4 bytes, so the second starts at 20 and its reply at 36.
  EXPECT_EQ(block[36], 0);
  EXPECT_EQ(block[37], 0);
  EXPECT_EQ(area.bytes[0xFFFF], 1);
}

TEST(ProcessBlock, MalformedBlocksChangeNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
  };
  // The first four blocks start with a valid write to 0x10. An unchanged area therefore shows that
  // the whole block is checked before any record is carried out.
  std::vector<Case> cases;
  {
    auto b = BlockBuilder{}.Write(0x10, {1}).Read(0x10, 4).Done();
    // The write record takes 12 + 1 bytes, so byte 13 is the low byte of the next identifier.
    b[13 + 0] = 7;  // second identifier unknown
    cases.push_back({"unknown identifier", b});
  }
  {
    BlockBuilder bb;
    bb.Write(0x10, {1});
    bb.U32(1), bb.U32(0), bb.U32(0x8000), bb.U32(0);  // read that runs past the block
    cases.push_back({"record past the block", bb.Done()});
  }
  {
    BlockBuilder bb;
    bb.Write(0x10, {1});
    // 12 + 0xFFFFFFFF is 11 in 32 bits, which would look like a short record if the sum were
    // allowed to wrap.
    bb.U32(2), bb.U32(0), bb.U32(0xFFFFFFFF);  // count that wraps
    cases.push_back({"count that wraps", bb.Done()});
  }
  {
    auto b = BlockBuilder{}.Write(0x10, {1}).Done(0);
    b.resize(b.size() - 2);  // terminator cut short
    cases.push_back({"no terminator", b});
  }
  cases.push_back({"empty", {}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataArea area;
    const DataArea area_before = area;
    const auto before = c.block;
    EXPECT_EQ(ProcessBlock(c.block.data(), c.block.size(), area), 0u);
    EXPECT_EQ(c.block, before);
    EXPECT_EQ(area.bytes, area_before.bytes);
  }
}

TEST(ProcessBlock, VersionWords) {
  DataArea area;
  SetVersionWords(area, 7);
  EXPECT_EQ(area.GetU32(0x3304), 0x19980005u);
  EXPECT_EQ(area.GetU32(0x3308), 0xFADE0007u);
  // A client's handshake writes 0 to 0x330A: the version words stay for the next client.
  auto block = BlockBuilder{}.Write(0x3302, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).Done();
  EXPECT_EQ(ProcessBlock(block.data(), block.size(), area), 1u);
  EXPECT_EQ(area.GetU16(0x3302), 0x0201);
  EXPECT_EQ(area.GetU32(0x3304), 0x19980005u);
  EXPECT_EQ(area.GetU32(0x3308), 0xFADE0007u);
  EXPECT_EQ(area.GetU16(0x330C), 0x0C0B);
}

// The hook hears each write record, in order, with the area as it stood; only what it lets
// through reaches the area, and the block's reads and answer are the same whatever it says.
TEST(ProcessBlock, AWriteHookDecidesWhatReachesTheArea) {
  struct Hook : AreaWriteHook {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> heard;
    std::vector<std::uint8_t> area_seen;
    WriteVerdict OnAreaWrite(const AreaWrite& w, const DataArea& area) override {
      heard.emplace_back(w.offset, std::vector<std::uint8_t>(w.bytes, w.bytes + w.count));
      area_seen.push_back(area.GetU8(w.offset));
      if (w.offset == 0x0350) return WriteVerdict::kTaken;
      if (w.offset == 0x02BC) return WriteVerdict::kRefused;
      return WriteVerdict::kApply;
    }
  } hook;
  DataArea area;
  area.SetU16(0x034E, 0x1805);
  area.SetU16(0x0350, 0x1030);
  area.SetU32(0x02BC, 0x3000);
  auto block = BlockBuilder{}
                   .Write(0x034E, {0x25, 0x19})
                   .Write(0x0350, {0x50, 0x11})
                   .Write(0x02BC, {1, 2, 3, 4})
                   .Read(0x034E, 6)
                   .Done();
  BlockSummary s;
  EXPECT_EQ(ProcessBlock(block.data(), block.size(), area, &s, &hook), 1u);
  ASSERT_EQ(hook.heard.size(), 3u);
  EXPECT_EQ(hook.heard[0], (std::pair<std::uint32_t, std::vector<std::uint8_t>>{0x034E, {0x25, 0x19}}));
  EXPECT_EQ(hook.heard[1].first, 0x0350u);
  EXPECT_EQ(hook.heard[2].second, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(hook.area_seen, (std::vector<std::uint8_t>{0x05, 0x30, 0x00}));
  EXPECT_EQ(area.GetU16(0x034E), 0x1925);  // applied
  EXPECT_EQ(area.GetU16(0x0350), 0x1030);  // taken: the area waits for the source
  EXPECT_EQ(area.GetU32(0x02BC), 0x3000u);  // refused
  // The read after the writes sees the area as the hook left it.
  const std::size_t read_data = 14 + 14 + 16 + 16;
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + read_data, block.begin() + read_data + 4),
            (std::vector<std::uint8_t>{0x25, 0x19, 0x30, 0x10}));
  EXPECT_EQ(s.writes, 3);
  EXPECT_EQ(s.writes_taken, 1);
  EXPECT_EQ(s.writes_refused, 1);

  // A malformed block is never put to the hook.
  auto bad = BlockBuilder{}.Write(0x034E, {1}).Done(0);
  bad.resize(bad.size() - 1);
  hook.heard.clear();
  EXPECT_EQ(ProcessBlock(bad.data(), bad.size(), area, nullptr, &hook), 0u);
  EXPECT_TRUE(hook.heard.empty());
}

}  // namespace
