/*
 * Drives a SimLink against a fake operating system and peer, checking its results, the bytes it
 * lays in the shared block and the calls it makes. LinkRead and LinkWrite queue records,
 * LinkProcess sends them, and the replies go to the destinations remembered at queueing. The
 * fixture gives a test one fake and one link; several table tests build a fresh pair for each case
 * instead, so that failures and counters don't carry over. Results often start at 99 so that a
 * call that sets none is noticed.
 */
#include "link/sim_link.h"

#include <gtest/gtest.h>

#include <cstring>

#include "peer/testing/fake_peer_link_os.h"

namespace {

class LinkTest : public ::testing::Test {
 protected:
  // Wipes what the handshake left in the fake's logs and counters, so that a test sees only its
  // own sends, reads and pauses. A failed ASSERT leaves just this helper, not the test that called
  // it.
  void Open() {
    LinkResult r = 99;
    ASSERT_TRUE(link.LinkOpen(0, r));
    ASSERT_EQ(r, kLinkOkay);
    os.events.clear();
    os.sends = os.exchanges = 0;
    os.pauses_ms.clear();
    os.read_offsets.clear();
    os.read_counts.clear();
  }
  // A return of 0xDEADBEEF means nothing was delivered. The && keeps LinkProcess from running when
  // the read was refused.
  std::uint32_t Read32(std::uint32_t offset, bool* ok = nullptr) {
    std::uint32_t v = 0xDEADBEEF;
    LinkResult r;
    bool good = link.LinkRead(offset, 4, &v, r) && link.LinkProcess(r);
    if (ok) *ok = good;
    return v;
  }

  // The link is built on os, so os has to be declared first: members are constructed in this order
  // and destroyed in reverse.
  FakePeerLinkOs os;
  SimLink link{os};
};

// What a caller shows for the results the link really gives: each failure's own text, and the
// name of the simulator the open found.
TEST_F(LinkTest, ResultsNameTheirMessageAndTheSimulator) {
  LinkResult r = 99;
  std::uint32_t v;
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_STREQ(ResultMessages[r], "Call cannot execute, link not Open");
  os.area.SetU32(kSimulatorVersionOffset, SimulatorVersionWord(8));
  ASSERT_TRUE(link.LinkOpen(0, r));
  EXPECT_STREQ(ResultMessages[r], "Okay");
  EXPECT_STREQ(SimulatorNames[link.SimulatorVersion()], "FSYETANOTHER");
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_STREQ(ResultMessages[r], "Call cannot execute: no requests accumulated");
  EXPECT_FALSE(link.LinkRead(0, kBlockUsableBytes, &v, r));
  EXPECT_STREQ(ResultMessages[r],
               "Read or Write request cannot be added, memory for Process is full");
  os.reply_value = 0;
  ASSERT_TRUE(link.LinkRead(0x0580, 4, &v, r));
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_STREQ(ResultMessages[r], "IPC request contains bad data");
  // A failed LinkProcess leaves the link open, and an open link refuses LinkOpen, so it is closed
  // before the next simulator is tried.
  link.LinkClose();
  os.reply_value = 1;
  os.area.SetU32(kSimulatorVersionOffset, SimulatorVersionWord(6));
  ASSERT_TRUE(link.LinkOpen(0, r));
  EXPECT_STREQ(SimulatorNames[link.SimulatorVersion()], "FS2002");
  EXPECT_FALSE(link.LinkOpen(0, r));
  EXPECT_STREQ(ResultMessages[r], "Attempt to Open when already Open");
}

// The number appears as upper-case hex without padding. The longest name has 13 characters of
// prefix, 8 digits and a suffix of 2, which makes 23.
TEST(LinkTables, BlockName) {
  EXPECT_EQ(BlockName(0x1A4), "FSASMLIB:IPC:1A4:1");
  EXPECT_EQ(BlockName(0), "FSASMLIB:IPC:0:1");
  EXPECT_EQ(BlockName(0xFFFFFFFF), "FSASMLIB:IPC:FFFFFFFF:1");
  EXPECT_LE(BlockName(0xFFFFFFFF).size(), 23u);
}

TEST_F(LinkTest, OpenRunsOneHandshakePassAndNamesAtomAndMappingAlike) {
  LinkResult r = 99;
  ASSERT_TRUE(link.LinkOpen(0, r));
  EXPECT_EQ(r, kLinkOkay);
  EXPECT_EQ(link.InterfaceVersion(), 0x19980005);
  EXPECT_EQ(link.SimulatorVersion(), 6u);
  EXPECT_EQ(os.exchanges, 1);  // both values arrived in the first pass
  // Braces make a vector holding one pause of 100 ms; the (5, 100) in a later test makes five of
  // them.
  EXPECT_EQ(os.pauses_ms, std::vector<std::uint32_t>{100});
  EXPECT_EQ(os.read_offsets, (std::vector<std::uint32_t>{0x3304, 0x3308}));
  // The pass's block, still in the view: two reads, then the handshake word's write of 0.
  const std::uint8_t want_write[] = {2, 0, 0, 0, 0x0A, 0x33, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The two 4-byte reads take 16 header bytes and 4 data bytes each, so the write starts at 40.
  // Its 12-byte header, 2 data bytes and the 4 zero bytes of the terminator are the 18 compared.
  EXPECT_EQ(std::memcmp(link.State().View + 40, want_write, sizeof want_write), 0);
  EXPECT_NE(std::find(os.events.begin(), os.events.end(), "AddAtom FSASMLIB:IPC:1A4:1"),
            os.events.end());
  EXPECT_NE(std::find(os.events.begin(), os.events.end(), "CreateMapping FSASMLIB:IPC:1A4:1"),
            os.events.end());
  // The fake's atom 49152 is 0xC000; its top bit is set, so widening from 16 bits with the sign
  // gives 0xFFFFC000.
  EXPECT_EQ(link.State().Atom & 0xFFFF0000, 0xFFFF0000u) << "atom widened with its sign";
  EXPECT_EQ(link.State().Next, link.State().View);

  // A second open after a close uses the same name again.
  link.LinkClose();
  os.events.clear();
  ASSERT_TRUE(link.LinkOpen(0, r)) << r;
  // The events were cleared after the close, so index 2 counts within this open alone.
  EXPECT_EQ(os.events[2], "AddAtom FSASMLIB:IPC:1A4:1");
}

TEST_F(LinkTest, OpenOnOpenLinkRefusesAndLinkKeepsWorking) {
  Open();
  os.area.SetU32(0x0580, 1234);
  LinkResult r;
  EXPECT_FALSE(link.LinkOpen(0, r));
  EXPECT_EQ(r, kLinkAlreadyOpen);
  EXPECT_EQ(link.InterfaceVersion(), 0);  // the refused open still clears the two values
  EXPECT_TRUE(link.IsOpen());
  bool ok;
  EXPECT_EQ(Read32(0x0580, &ok), 1234u);
  EXPECT_TRUE(ok);
}

// The simulator word needs 0xFADE in its upper half; the lower half is the code, compared with the
// requested one unless that is 0. So 0xFADE0006 passes for 0 and 6 and fails for 7. With a wrong
// upper half the result depends on which window was found: kLinkWrongVersion for uipc,
// kLinkNoServerSim for fs98.
TEST_F(LinkTest, VersionChecks) {
  struct Case {
    std::uint32_t interface_version, simulator_version;
    bool uipc;
    std::int32_t requested;
    LinkResult want;
  } cases[] = {
      {0x19980005, 0xFADE0006, true, 0, kLinkOkay},
      {0x19980005, 0xFADE0006, true, 6, kLinkOkay},
      {0x19980005, 0xFADE0006, true, 7, kLinkWrongSimulator},
      {0x19980004, 0xFADE0006, true, 0, kLinkWrongVersion},
      {0x80000000, 0xFADE0006, true, 0, kLinkWrongVersion},  // signed compare
      {0xFFFFFFFF, 0xFADE0006, true, 0, kLinkWrongVersion},
      {0x7FFFFFFF, 0xFADE0006, true, 0, kLinkOkay},
      {0x19980005, 0x12340006, true, 0, kLinkWrongVersion},
      {0x19980005, 0x12340006, false, 0, kLinkNoServerSim},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.interface_version << " " << c.simulator_version
                                    << " uipc=" << c.uipc << " requested=" << c.requested);
    FakePeerLinkOs fake;
    fake.has_uipc = c.uipc;
    fake.has_fs98 = !c.uipc;
    fake.area.SetU32(0x3304, c.interface_version);
    fake.area.SetU32(0x3308, c.simulator_version);
    SimLink l(fake);
    LinkResult r = 99;
    EXPECT_EQ(l.LinkOpen(c.requested, r), c.want == kLinkOkay);
    EXPECT_EQ(r, c.want);
    if (c.want == kLinkOkay) {
      EXPECT_EQ(l.SimulatorVersion(), 6u);
    } else {
      EXPECT_FALSE(l.IsOpen());
      // The versions are judged after the handshake, when atom, mapping and view exist, so a
      // refusal has to give back all three.
      EXPECT_EQ(fake.live_atoms + fake.live_mappings + fake.live_views, 0);
    }
  }
}

// A version of zero counts as not yet arrived, so the open repeats its pass, with a 100 ms pause
// for each, and gives up after the fifth.
TEST_F(LinkTest, PeerThatLeavesVersionsAtZeroFailsAfterFivePasses) {
  os.area.SetU32(0x3304, 0);
  os.area.SetU32(0x3308, 0);
  LinkResult r;
  EXPECT_FALSE(link.LinkOpen(0, r));
  EXPECT_EQ(r, kLinkWrongVersion);
  EXPECT_EQ(os.exchanges, 5);
  EXPECT_EQ(os.pauses_ms, std::vector<std::uint32_t>(5, 100));
}

TEST_F(LinkTest, OpenFailuresReleaseWhatTheyAcquired) {
  // Each case makes one step of the open fail, and whatever the earlier steps acquired must be
  // gone again. PeerWindow stays set in one case only, the missing message number.
  struct Case {
    const char* what;
    void (*setup)(FakePeerLinkOs&);
    LinkResult want;
    bool keeps_window;
  } cases[] = {
      {"no window", [](FakePeerLinkOs& f) { f.has_uipc = false; }, kLinkNoPeer, false},
      {"no message", [](FakePeerLinkOs& f) { f.message_number = 0; }, kLinkNoMessage, true},
      {"no atom", [](FakePeerLinkOs& f) { f.atoms_fail = true; }, kLinkNoAtom, false},
      {"no mapping", [](FakePeerLinkOs& f) { f.mapping_fails = true; }, kLinkNoMapping, false},
      {"mapping exists", [](FakePeerLinkOs& f) { f.mapping_exists = true; }, kLinkNoMapping, false},
      {"no view", [](FakePeerLinkOs& f) { f.view_fails = true; }, kLinkNoView, false},
      {"exchange fails", [](FakePeerLinkOs& f) { f.failing_sends = 11; }, kLinkSendFailed, false},
      {"bad reply", [](FakePeerLinkOs& f) { f.reply_value = 0; }, kLinkBadData, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePeerLinkOs fake;
    c.setup(fake);
    SimLink l(fake);
    LinkResult r = 99;
    EXPECT_FALSE(l.LinkOpen(0, r));
    EXPECT_EQ(r, c.want);
    EXPECT_FALSE(l.IsOpen());
    EXPECT_EQ(fake.live_atoms, 0);
    EXPECT_EQ(fake.live_mappings, 0);
    EXPECT_EQ(fake.live_views, 0);
    EXPECT_EQ(l.State().PeerWindow != 0, c.keeps_window);
  }
}

TEST_F(LinkTest, CloseReleasesAtomViewMappingInOrderAndIsSafeTwice) {
  Open();
  link.LinkClose();
  // The view goes before the mapping it belongs to. The atom is passed as its 16-bit value 49152,
  // not in the sign-widened form the state holds.
  EXPECT_EQ(os.events, (std::vector<std::string>{"DeleteAtom 49152", "UnmapView", "CloseMapping"}));
  EXPECT_EQ(link.State().View, nullptr);
  EXPECT_EQ(link.State().Next, nullptr);
  EXPECT_EQ(link.State().Atom, 0);
  os.events.clear();
  link.LinkClose();
  EXPECT_TRUE(os.events.empty());
}

TEST_F(LinkTest, ResetForgetsWithoutReleasing) {
  Open();
  link.LinkReset();
  EXPECT_TRUE(os.events.empty());
  // Reset drops the handles without telling the system, so the atom and the mapping live on and
  // this link can no longer release them.
  EXPECT_EQ(os.live_atoms, 1);
  EXPECT_EQ(os.live_mappings, 1);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(link.QueueList().empty());
}

TEST_F(LinkTest, ClosedLinkRefusesEverything) {
  LinkResult r;
  std::uint8_t b;
  EXPECT_FALSE(link.LinkRead(0x034F, 1, &b, r));
  EXPECT_EQ(r, kLinkNotOpen);
  EXPECT_FALSE(link.LinkWrite(0x034F, 1, &b, r));
  EXPECT_EQ(r, kLinkNotOpen);
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_EQ(r, kLinkNotOpen);
  EXPECT_EQ(os.sends, 0);
}

TEST_F(LinkTest, CapacityRule) {
  Open();
  // Both limits fill the block to the same point: 32492 bytes after a read's 16-byte header, or
  // 32496 after a write's 12, make 32508, and the 4-byte terminator brings that to 32512. The last
  // two counts test overflow: in 32 bits 0xFFFFFFFF + 16 wraps to 15 and would seem to fit.
  struct Case {
    bool read;
    std::uint32_t count;
    bool fits;
  } cases[] = {{true, 32492, true},   {true, 32493, false},      {false, 32496, true},
               {false, 32497, false}, {true, 0xFFFFFFFF, false}, {false, 0xFFFFFFF0, false}};
  static std::uint8_t buffer[32512];
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.read ? "read " : "write ") << c.count);
    LinkResult r = 99;
    const bool queued =
        c.read ? link.LinkRead(0, c.count, buffer, r) : link.LinkWrite(0, c.count, buffer, r);
    EXPECT_EQ(queued, c.fits);
    EXPECT_EQ(r, c.fits ? kLinkOkay : kLinkFull);
    if (queued) {
      // The queue is full now: even the smallest record is refused and the queue kept.
      EXPECT_FALSE(link.LinkRead(0, 0, nullptr, r));
      EXPECT_EQ(r, kLinkFull);
      EXPECT_EQ(link.QueueList().size(), 1u);
      // Sending empties the queue, so the next case starts at the beginning of the block again.
      ASSERT_TRUE(link.LinkProcess(r));
    } else {
      EXPECT_TRUE(link.QueueList().empty());
      EXPECT_EQ(link.State().Next, link.State().View);
    }
  }
}

TEST_F(LinkTest, RecordsAreLaidOutOnTheWire) {
  Open();
  std::uint8_t dest[3];
  const std::uint16_t value = 0xBEEF;
  LinkResult r;
  ASSERT_TRUE(link.LinkRead(0x0350, 3, dest, r));
  ASSERT_TRUE(link.LinkWrite(0x330A, 2, &value, r));
  const std::uint8_t* v = link.State().View;
  // The comparison stops before bytes 12 to 15, which hold the read's destination and vary with
  // where dest lies. Data starts at 16, and its 3 bytes are not padded, so the write follows at
  // 19.
  const std::uint8_t want[] = {1, 0, 0, 0, 0x50, 3, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(v, want, sizeof want), 0);
  EXPECT_EQ(v[16] | v[17] | v[18], 0);  // data space zeroed
  const std::uint8_t want_write[] = {2, 0, 0, 0, 0x0A, 0x33, 0, 0, 2, 0, 0, 0, 0xEF, 0xBE};
  EXPECT_EQ(std::memcmp(v + 19, want_write, sizeof want_write), 0);
  EXPECT_EQ(link.State().Next - v, 19 + 14);
}

TEST_F(LinkTest, EmptyReadsAndNullDestinationsAreSentButDeliverNothing) {
  Open();
  os.area.SetU32(0x0580, 0x11223344);
  std::uint32_t v = 7;
  LinkResult r;
  ASSERT_TRUE(link.LinkRead(0x0574, 0, &v, r));
  // The reply carries 4 bytes for this read too. The walk must step over them, though they go
  // nowhere, to find the next record at 36.
  ASSERT_TRUE(link.LinkRead(0x0580, 4, nullptr, r));
  ASSERT_TRUE(link.LinkRead(0x0580, 4, &v, r));
  ASSERT_TRUE(link.LinkProcess(r));
  EXPECT_EQ(v, 0x11223344u);
  EXPECT_EQ(os.read_offsets, (std::vector<std::uint32_t>{0x0574, 0x0580, 0x0580}));
  EXPECT_EQ(os.read_counts, (std::vector<std::uint32_t>{0, 4, 4}));
}

TEST_F(LinkTest, ProcessWithNothingQueued) {
  Open();
  LinkResult r;
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_EQ(r, kLinkNothingQueued);
  // Also right after a failed exchange: the queue is empty whatever happened.
  std::uint32_t v;
  os.reply_value = 0;
  ASSERT_TRUE(link.LinkRead(0x0580, 4, &v, r));
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_EQ(r, kLinkBadData);
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_EQ(r, kLinkNothingQueued);
}

TEST_F(LinkTest, RetriesAndSendFailures) {
  // What a failing exchange costs, on the link's own clock: each timed-out send its whole
  // 2 s time-out, each retry its 100 ms pause; a window that is gone fails at once.
  struct Case {
    int failing;
    // A failed send with error 0 counts as a time-out and gives kLinkTimedOut; the nonzero codes
    // here, kErrorTimeout among them, give kLinkSendFailed.
    std::uint32_t error;
    bool ok;
    LinkResult want;
    std::uint64_t spent_ms;
  } cases[] = {
      {10, kErrorTimeout, true, kLinkOkay, 10 * 2000 + 10 * 100},  // the eleventh send succeeds
      {11, 0, false, kLinkTimedOut, 11 * 2000 + 10 * 100},
      {11, kErrorTimeout, false, kLinkSendFailed, 11 * 2000 + 10 * 100},
      {11, kErrorInvalidWindowHandle, false, kLinkSendFailed, 10 * 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.failing << " failing, error " << c.error);
    FakePeerLinkOs fake;
    SimLink l(fake);
    LinkResult r;
    ASSERT_TRUE(l.LinkOpen(0, r));
    fake.pauses_ms.clear();
    fake.sends = 0;
    // Failures are armed only after the open, whose handshake would otherwise use them up.
    fake.failing_sends = c.failing;
    fake.send_error = c.error;
    fake.area.SetU32(0x0580, 42);
    const std::uint64_t start_ms = fake.TickCount();
    std::uint32_t v = 5;
    ASSERT_TRUE(l.LinkRead(0x0580, 4, &v, r));
    EXPECT_EQ(l.LinkProcess(r), c.ok);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(v, c.ok ? 42u : 5u);
    // One send and ten retries, with no pause after the last failure, make 11 sends and 10 pauses
    // in all four cases. Only the time differs: 21000, 23000, 23000 and 1000 ms.
    EXPECT_EQ(fake.sends, 11);
    EXPECT_EQ(fake.pauses_ms, std::vector<std::uint32_t>(10, 100));
    EXPECT_EQ(fake.TickCount() - start_ms, c.spent_ms);
  }
}

TEST_F(LinkTest, WriteCopiesItsBytesWhenQueued) {
  Open();
  std::uint32_t source = 0x01020304;
  LinkResult r;
  ASSERT_TRUE(link.LinkWrite(0x0500, 4, &source, r));
  // Changed between queueing and sending: the peer must still get the old value, so a caller may
  // reuse its variable once LinkWrite returns.
  source = 0xFFFFFFFF;
  ASSERT_TRUE(link.LinkProcess(r));
  EXPECT_EQ(os.area.GetU32(0x0500), 0x01020304u);
}

TEST_F(LinkTest, ChangedHeaderInReplyStillDeliversQueuedCountToQueuedDestination) {
  Open();
  os.area.SetU32(0x0580, 0xAABBCCDD);
  // Overwrites the first read's header in the block. A link that took the count from there would
  // give v only the byte 0xDD and look for the next record at 17 instead of 20.
  os.after_processing = [](std::uint8_t* block) {
    block[8] = 1;                   // byte count
    std::memset(block + 12, 0, 4);  // destination
  };
  std::uint32_t v = 0, other = 0;
  LinkResult r;
  ASSERT_TRUE(link.LinkRead(0x0580, 4, &v, r));
  ASSERT_TRUE(link.LinkRead(0x0580, 4, &other, r));
  ASSERT_TRUE(link.LinkProcess(r));
  EXPECT_EQ(v, 0xAABBCCDDu);
  EXPECT_EQ(other, 0xAABBCCDDu);
}

TEST_F(LinkTest, CorruptedIdentifierOrTerminatorStopsTheWalk) {
  struct Case {
    const char* what;
    // Two 4-byte reads take 20 bytes each, so the second identifier is at 20 and the terminator at
    // 40. The 9 put there is neither a record identifier nor the end.
    std::size_t byte;  // position in the block to spoil after processing
  } cases[] = {{"second identifier", 20}, {"terminator", 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePeerLinkOs fake;
    SimLink l(fake);
    LinkResult r;
    ASSERT_TRUE(l.LinkOpen(0, r));
    fake.area.SetU32(0x0100, 11);
    fake.area.SetU32(0x0200, 22);
    // Set after the open, because it would spoil the handshake's block as well.
    fake.after_processing = [&](std::uint8_t* block) { block[c.byte] = 9; };
    std::uint32_t a = 0, b = 0;
    ASSERT_TRUE(l.LinkRead(0x0100, 4, &a, r));
    ASSERT_TRUE(l.LinkRead(0x0200, 4, &b, r));
    EXPECT_FALSE(l.LinkProcess(r));
    EXPECT_EQ(r, kLinkBadData);
    EXPECT_EQ(a, 11u) << "reads before the bad record are delivered";
    // Delivery happens during the walk and is not undone: a bad terminator is met after b was
    // filled, a bad second identifier before.
    EXPECT_EQ(b, c.byte == 40 ? 22u : 0u);
    EXPECT_TRUE(l.QueueList().empty());
    EXPECT_EQ(l.State().Next, l.State().View);
  }
}

TEST_F(LinkTest, LaterReadOfSameDestinationWins) {
  Open();
  os.area.SetU8(0x10, 1);
  os.area.SetU8(0x20, 2);
  std::uint8_t v = 0;
  LinkResult r;
  ASSERT_TRUE(link.LinkRead(0x10, 1, &v, r));
  ASSERT_TRUE(link.LinkRead(0x20, 1, &v, r));
  ASSERT_TRUE(link.LinkProcess(r));
  // Replies are delivered in queue order, so the 2 from 0x20 overwrites the 1 from 0x10.
  EXPECT_EQ(v, 2);
}

}  // namespace
