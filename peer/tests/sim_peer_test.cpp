#include "peer/sim_peer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// A request block as the link lays it out.
struct Block {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x8000, 0);
  std::size_t end = 0;
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[end++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  Block& Read(std::uint32_t offset, std::uint32_t n) {
    U32(1), U32(offset), U32(n), U32(0x1000);
    end += n;
    return *this;
  }
  Block& Write(std::uint32_t offset, std::vector<std::uint8_t> data) {
    U32(2), U32(offset), U32(static_cast<std::uint32_t>(data.size()));
    for (std::uint8_t b : data) bytes[end++] = b;
    return *this;
  }
  std::uint32_t At(std::size_t pos) const {
    return bytes[pos] | bytes[pos + 1] << 8 | bytes[pos + 2] << 16 |
           std::uint32_t{bytes[pos + 3]} << 24;
  }
};

TEST(SimPeer, ServesReadsAndWrites) {
  SimPeer peer;
  peer.area.SetU32(0x0580, 0x11223344);
  Block b;
  b.Read(0x0580, 4).Write(0x0C4E, {0xAB, 0xCD});
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 1u);
  EXPECT_EQ(b.At(16), 0x11223344u);
  EXPECT_EQ(peer.area.GetU16(0x0C4E), 0xCDAB);
  EXPECT_EQ(peer.Exchanges(), 1u);
}

TEST(SimPeer, CorruptionsHitTheIdentifierOrTheTerminatorOnly) {
  for (bool id : {true, false}) {
    SCOPED_TRACE(id ? "identifier" : "terminator");
    SimPeer peer;
    peer.area.SetU32(0x3304, 0x19980005);
    (id ? peer.faults.corrupt_id : peer.faults.corrupt_terminator) = true;
    Block b;
    b.Read(0x3304, 4).Read(0x3308, 4);
    EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 1u);
    EXPECT_EQ(b.At(0) & 0xFFFF, id ? 0x0101u : 1u);
    EXPECT_EQ(b.At(20) & 0xFFFF, 1u);
    EXPECT_EQ(b.At(40), id ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(b.At(16), 0x19980005u);  // the data was served all the same
  }
}

TEST(SimPeer, ReplyDelayAndSilenceFaults) {
  SimPeer peer;
  peer.faults.reply = 0;
  Block b;
  b.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 0u);

  SimPeer quiet;
  quiet.faults.no_answer_after = 1;
  Block w;
  w.Write(0x0100, {7});
  EXPECT_EQ(quiet.Handle(w.bytes.data(), w.bytes.size()), 1u);
  quiet.area.SetU8(0x0100, 0);
  EXPECT_EQ(quiet.Handle(w.bytes.data(), w.bytes.size()), std::nullopt);
  EXPECT_EQ(quiet.area.GetU8(0x0100), 0);  // an unanswered request is not processed
  EXPECT_FALSE(quiet.Exiting());
}

TEST(SimPeer, ExitAfterLeavesTheLastExchangeUnansweredAndUnprocessed) {
  SimPeer peer;
  peer.faults.exit_after = 2;
  peer.area.SetU32(0x0580, 5);
  Block b;
  b.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 1u);
  EXPECT_FALSE(peer.Exiting());
  Block c;
  c.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(c.bytes.data(), c.bytes.size()), std::nullopt);
  EXPECT_TRUE(peer.Exiting());
  EXPECT_EQ(c.At(16), 0u);
}

TEST(SimPeer, LogsOneLinePerExchange) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  SimPeer peer(log);
  Block b;
  b.Read(0x3304, 4).Read(0x3308, 4).Write(0x330A, {0, 0});
  peer.Handle(b.bytes.data(), b.bytes.size());
  Block bad;
  bad.U32(7);
  peer.Handle(bad.bytes.data(), bad.bytes.size());
  std::rewind(log);
  char text[512] = {};
  std::fread(text, 1, sizeof text - 1, log);
  std::fclose(log);
  EXPECT_STREQ(text,
               "exchange 1: read 0x3304 4, read 0x3308 4, write 0x330A 2; reply 1\n"
               "exchange 2: malformed block; reply 0\n");
}

TEST(DescribeBlock, LongBlocksAreCutAndBadTailsNamed) {
  Block b;
  for (int i = 0; i < 20; ++i) b.Read(0x0100 + i, 1);
  std::string text;
  DescribeBlock(b.bytes.data(), b.bytes.size(), 2, text);
  EXPECT_EQ(text, "read 0x0100 1, read 0x0101 1 and 18 more");
  Block tail;
  tail.Read(0x0100, 1).U32(9);
  text.clear();
  DescribeBlock(tail.bytes.data(), tail.bytes.size(), 4, text);
  EXPECT_EQ(text, "read 0x0100 1, then a malformed record");
  // A count that runs past the block.
  Block over;
  over.U32(1), over.U32(0), over.U32(0x8000);
  EXPECT_EQ(TerminatorPosition(over.bytes.data(), over.bytes.size()), std::nullopt);
}

}  // namespace
