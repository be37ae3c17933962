#include "peer/sim_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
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

// A command changes the faults in force (not the ones set before serving) and the next
// exchange obeys it.
TEST(SimPeer, AChangeStartsFromTheFaultsInForceAndTakesOverAtTheNextExchange) {
  SimPeer peer;
  peer.faults.reply = 5;
  Block b;
  b.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 5u);
  for (int step = 0; step < 2; ++step) {
    peer.Change([step](DataArea&, Faults& f) {
      if (step == 0) {
        EXPECT_EQ(f.reply, 5u);
        f.reply.reset();
      } else {
        EXPECT_FALSE(f.reply.has_value());  // the first change is kept
        f.corrupt_terminator = true;
      }
    });
  }
  Block c;
  c.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(c.bytes.data(), c.bytes.size()), 1u);
  EXPECT_EQ(c.At(20), 0xFFFFFFFFu);

  // Changes of the area alone (the network's updates, many a second) keep no faults, and faults
  // set back to an earlier set reuse it.
  const std::size_t kept = peer.FaultSetsKept();
  for (int i = 0; i < 1000; ++i) {
    peer.Change([i](DataArea& area, Faults& f) {
      area.SetU8(0x0100, static_cast<std::uint8_t>(i));
      if (i % 100 == 0) f.delay_ms = f.delay_ms == 0 ? 1 : 0;
    });
  }
  EXPECT_EQ(peer.FaultSetsKept(), kept + 1);
  EXPECT_EQ(peer.CurrentFaults().delay_ms, 0u);
  EXPECT_TRUE(peer.CurrentFaults().corrupt_terminator);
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

namespace {

// Eight equal bytes at 0x1000, or the first pair that differs.
bool AllEqual(const std::uint8_t* p) {
  for (int i = 1; i < 8; ++i) {
    if (p[i] != p[0]) return false;
  }
  return true;
}

}  // namespace

// Readers run beside each other and beside the source's publishing and a client's writes; none
// may ever see a change half done.
TEST(SimPeer, ConcurrentReadersNeverSeeAHalfDoneChange) {
  SimPeer peer;
  std::atomic<bool> torn{false}, stop{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      Block b;
      b.Read(0x1000, 8);
      while (!stop) {
        if (peer.Handle(b.bytes.data(), b.bytes.size()) != 1u || !AllEqual(&b.bytes[16])) {
          torn = true;
        }
      }
    });
  }
  std::thread client([&] {
    for (int k = 0; k < 3000; ++k) {
      Block b;
      b.Write(0x1000, std::vector<std::uint8_t>(8, static_cast<std::uint8_t>(0x80 | (k & 0x7F))));
      peer.Handle(b.bytes.data(), b.bytes.size());
    }
  });
  DataArea fresh = peer.area, last = peer.area;
  for (int k = 0; k < 3000; ++k) {
    for (int i = 0; i < 8; ++i) fresh.bytes[0x1000 + i] = static_cast<std::uint8_t>(k & 0x7F);
    peer.Publish(fresh, last);
  }
  client.join();
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_FALSE(torn);
}

// The source's update reaches the area byte by byte where it changed: what a client wrote
// elsewhere stays, and an update that changes nothing takes no turn as the writer.
TEST(SimPeer, PublishWritesOnlyWhatTheSourceChanged) {
  SimPeer peer;
  DataArea fresh = peer.area, last = peer.area;
  Block w;
  w.Write(0x2000, {0x55});
  ASSERT_EQ(peer.Handle(w.bytes.data(), w.bytes.size()), 1u);
  const std::uint64_t writes = peer.Lock().Writes();
  peer.Publish(fresh, last);
  EXPECT_EQ(peer.Lock().Writes(), writes);
  fresh.SetU16(0x2002, 0x1234);
  peer.Publish(fresh, last);
  EXPECT_EQ(peer.area.GetU8(0x2000), 0x55);
  EXPECT_EQ(peer.area.GetU16(0x2002), 0x1234);
  EXPECT_EQ(last.GetU16(0x2002), 0x1234);
  EXPECT_EQ(peer.Lock().Writes(), writes + 1);
}

// Writes from a request block and from the network go through the hook alike; once the hook is
// taken away, writes go straight into the area again.
TEST(SimPeer, TheWriteHookHearsEveryDisplayWrite) {
  struct Hook : AreaWriteHook {
    std::vector<std::uint32_t> offsets;
    WriteVerdict OnAreaWrite(const AreaWrite& w, const DataArea&) override {
      offsets.push_back(w.offset);
      return w.offset == 0x0C4E ? WriteVerdict::kTaken : WriteVerdict::kApply;
    }
  } hook;
  SimPeer peer;
  peer.SetWriteHook(&hook);
  Block b;
  b.Write(0x0C4E, {90, 0}).Write(0x0C5E, {45, 0});
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 1u);
  const std::uint8_t course[2] = {10, 0};
  EXPECT_EQ(peer.WriteFromDisplay(AreaWrite{0x0C4E, course, 2}), WriteVerdict::kTaken);
  EXPECT_EQ(peer.WriteFromDisplay(AreaWrite{0x3304, course, 2}), WriteVerdict::kApply);
  EXPECT_EQ(hook.offsets, (std::vector<std::uint32_t>{0x0C4E, 0x0C5E, 0x0C4E, 0x3304}));
  EXPECT_EQ(peer.area.GetU16(0x0C4E), 0);
  EXPECT_EQ(peer.area.GetU16(0x0C5E), 45);
  EXPECT_EQ(peer.area.GetU16(0x3304), 0);  // the version words stay as they are

  peer.SetWriteHook(nullptr);
  EXPECT_EQ(peer.WriteFromDisplay(AreaWrite{0x0C4E, course, 2}), WriteVerdict::kApply);
  EXPECT_EQ(peer.area.GetU16(0x0C4E), 10);
  EXPECT_EQ(hook.offsets.size(), 4u);
}

// While the source has no value for a byte, a request that reads it gets 0 and nothing of it is
// processed (its writes neither); requests that read other bytes are served as before.
TEST(SimPeer, ReadsOfBytesWithoutDataFail) {
  SimPeer peer;
  peer.area.SetU32(0x0580, 0x40000000);
  peer.area.SetU32(0x3304, 0x19980005);
  AreaBits no_data;
  no_data[0x0583] = true;
  peer.SetNoData(no_data);
  struct Case {
    const char* what;
    Block block;
    std::uintptr_t reply;
  };
  std::vector<Case> cases;
  cases.push_back({"the last byte of a value", Block{}.Read(0x0580, 4), 0});
  cases.push_back({"after a good read", Block{}.Read(0x3304, 4).Read(0x0583, 1), 0});
  cases.push_back({"beside it", Block{}.Read(0x0584, 4).Read(0x3304, 4), 1});
  cases.push_back({"a write", Block{}.Write(0x0700, {1}), 1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = c.block.bytes;
    EXPECT_EQ(peer.Handle(c.block.bytes.data(), c.block.bytes.size()), c.reply);
    if (c.reply == 0) {
      EXPECT_EQ(c.block.bytes, before);
    }
  }
  Block failed_write;
  failed_write.Write(0x0700, {7}).Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(failed_write.bytes.data(), failed_write.bytes.size()), 0u);
  EXPECT_EQ(peer.area.GetU8(0x0700), 1);
  peer.SetNoData(AreaBits());
  Block b;
  b.Read(0x0580, 4);
  EXPECT_EQ(peer.Handle(b.bytes.data(), b.bytes.size()), 1u);
  EXPECT_EQ(b.At(16), 0x40000000u);
}
