// The tables and frames of the POSIX stand-in for the link's Windows services, on their own.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/link_os.h"
#include "link/stand_in/atom_table.h"
#include "link/stand_in/frames.h"
#include "link/stand_in/mapping_registry.h"
#include "link/stand_in/names.h"
#include "link/stand_in/peer_windows.h"

namespace {

TEST(AtomTable, NamesWithoutCaseAreCountedAndTheirNumbersReused) {
  AtomTable atoms;
  std::uint32_t error = 0;
  const std::uint16_t a = atoms.Add("FSASMLIB:IPC:1A4:1", error);
  EXPECT_EQ(a, 0xC000);
  EXPECT_EQ(atoms.Add("fsasmlib:ipc:1a4:1", error), a);  // a second reference
  const std::uint16_t b = atoms.Add("OTHER", error);
  EXPECT_EQ(b, 0xC001);
  // Two Adds gave two references, so the first Delete leaves the name in place and the second
  // frees the number.
  atoms.Delete(a);
  ASSERT_NE(atoms.Name(a), nullptr);
  EXPECT_EQ(*atoms.Name(a), "FSASMLIB:IPC:1A4:1");  // the first spelling stays
  atoms.Delete(a);
  EXPECT_EQ(atoms.Name(a), nullptr);
  atoms.Delete(a);       // gone already: passed over
  atoms.Delete(0x1234);  // never an atom
  EXPECT_EQ(*atoms.Name(b), "OTHER");
  // Without reuse this would be 0xC002, the next number after OTHER.
  EXPECT_EQ(atoms.Add("THIRD", error), a);  // the freed number first
  EXPECT_EQ(error, 0u);
}

TEST(AtomTable, BadNamesAndAFullTableGiveZeroAndAnError) {
  AtomTable atoms;
  std::uint32_t error = 0;
  EXPECT_EQ(atoms.Add(nullptr, error), 0);
  EXPECT_EQ(error, kErrorInvalidParameter);
  error = 0;
  EXPECT_EQ(atoms.Add("", error), 0);
  EXPECT_EQ(error, kErrorInvalidParameter);
  error = 0;
  EXPECT_NE(atoms.Add(std::string(255, 'x').c_str(), error), 0);
  EXPECT_EQ(atoms.Add(std::string(256, 'x').c_str(), error), 0);
  EXPECT_EQ(error, kErrorInvalidParameter);
  error = 0;
  // The 255-character name already holds 0xC000, so counting from 1 fills exactly the remaining
  // places, and "1" gets 0xC001.
  for (std::size_t i = 1; i < AtomTable::kMaxAtoms; ++i) {
    ASSERT_NE(atoms.Add(std::to_string(i).c_str(), error), 0) << i;
  }
  EXPECT_EQ(atoms.Add("one too many", error), 0);
  EXPECT_EQ(error, kErrorNotEnoughMemory);
  // The lookup of an existing name has to come before the check for a full table.
  EXPECT_EQ(atoms.Add("1", error), 0xC001);  // existing names still get their atom
}

TEST(MappingRegistry, HandlesToOneBlockShareItAndEachOwnsItsDescriptor) {
  MappingRegistry mappings;
  // The 10, 11 and 12 passed as descriptors are just numbers to recognise when Remove hands them
  // back.
  const OsHandle first = mappings.AddBlock("FSASMLIB:IPC:1A4:1", 10, 0x8000);
  ASSERT_NE(first, 0u);
  const MappingRecord* open = mappings.OpenNamed("FSASMLIB:IPC:1A4:1");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(mappings.OpenNamed("fsasmlib:ipc:1a4:1"), nullptr);  // another name to CreateMapping
  const OsHandle again = mappings.AddHandleTo(*open, 11);
  EXPECT_NE(again, first);
  // The serial belongs to the block, not to the handle: both handles show the same one, and a
  // block made later under the same name gets another.
  EXPECT_EQ(mappings.Find(again)->serial, mappings.Find(first)->serial);

  // A request names the block without regard to case, and means the latest handle.
  EXPECT_EQ(mappings.BlockNamed("fsasmlib:ipc:1a4:1"), mappings.Find(again));
  const auto removed = mappings.Remove(again);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->fd, 11);
  EXPECT_EQ(mappings.Find(again), nullptr);
  EXPECT_FALSE(mappings.Remove(again).has_value());
  EXPECT_EQ(mappings.BlockNamed("FSASMLIB:IPC:1A4:1"), mappings.Find(first));

  // Made anew after the last handle went: a new block, which a connection must be given again.
  const std::uint64_t old_serial = mappings.Find(first)->serial;
  EXPECT_EQ(mappings.Remove(first)->fd, 10);
  EXPECT_EQ(mappings.BlockNamed("FSASMLIB:IPC:1A4:1"), nullptr);
  const OsHandle fresh = mappings.AddBlock("FSASMLIB:IPC:1A4:1", 12, 0x8000);
  EXPECT_NE(mappings.Find(fresh)->serial, old_serial);
}

// The addresses serve only as keys: the arrays have 4 bytes although 0x8000 and 0x100 are
// recorded. The size comes back with the removal because POSIX needs the length to unmap a view.
TEST(MappingRegistry, ViewsAreForgottenOnceWithTheirSize) {
  MappingRegistry mappings;
  std::uint8_t a[4], b[4];
  mappings.AddView(a, 0x8000);
  mappings.AddView(b, 0x100);
  EXPECT_EQ(mappings.RemoveView(b), 0x100u);
  EXPECT_EQ(mappings.RemoveView(b), std::nullopt);
  EXPECT_EQ(mappings.RemoveView(nullptr), std::nullopt);
  EXPECT_EQ(mappings.RemoveView(a), 0x8000u);
}

TEST(PeerWindows, HandlesAreStablePerClassAndNothingElseIsAWindow) {
  PeerWindows windows;
  EXPECT_FALSE(windows.Knows("UIPCMAIN"));
  const OsHandle uipc = windows.Handle("UIPCMAIN");
  const OsHandle fs98 = windows.Handle("FS98MAIN");
  // Handles start at 0x10010 and go up by 4, above the 16-bit range that atoms use. The misses
  // below include one step too low, two values between handles, and 0x10018, the next one not yet
  // given out.
  EXPECT_EQ(uipc, 0x10010u);
  EXPECT_EQ(fs98, 0x10014u);
  EXPECT_EQ(windows.Handle("UIPCMAIN"), uipc);
  EXPECT_TRUE(windows.Knows("UIPCMAIN"));
  ASSERT_NE(windows.Find(fs98), nullptr);
  EXPECT_EQ(windows.Find(fs98)->window_class, "FS98MAIN");
  // -1 means that no connection has been made; asking for a handle does not open one.
  EXPECT_EQ(windows.Find(fs98)->fd, -1);
  for (OsHandle other :
       {OsHandle{0}, OsHandle{1}, OsHandle{0xC000}, OsHandle{0xFFFF}, OsHandle{0x1000C},
        OsHandle{0x10011}, OsHandle{0x10012}, OsHandle{0x10018}}) {
    EXPECT_EQ(windows.Find(other), nullptr) << std::hex << other;
  }
}

TEST(PeerWindows, TheFailureReasonThatSaysMostIsTold) {
  PeerWindows windows;
  EXPECT_EQ(windows.FailureReason(), "");
  PeerConnection& uipc = *windows.Find(windows.Handle("UIPCMAIN"));
  uipc.failure = "the peer runs as user 1001";
  // The flag puts this reason ahead of one without it, so a peer that was found but refused is not
  // hidden by "no peer found" from the other class.
  uipc.failure_telling = true;
  PeerConnection& fs98 = *windows.Find(windows.Handle("FS98MAIN"));
  fs98.failure = "no peer found";
  EXPECT_EQ(windows.FailureReason(), "the peer runs as user 1001");
  windows.Find(windows.Handle("UIPCMAIN"))->failure.clear();  // it connected since
  EXPECT_EQ(windows.FailureReason(), "no peer found");
}

TEST(Frames, RequestsCarryTheirNameAndOnlyWellFormedOnesCount) {
  const RequestFrame f = MakeRequestFrame(7, 0xC123, -16384, 0, "FSASMLIB:IPC:1A4:1", true);
  EXPECT_TRUE(IsRequestFrame(f));
  EXPECT_EQ(f.sequence, 7u);
  EXPECT_EQ(f.message, 0xC123u);
  // -16384 is atom 0xC000 widened with its sign, as the link keeps it; the frame must carry the
  // negative value unchanged.
  EXPECT_EQ(f.wparam, -16384);
  EXPECT_EQ(f.flags, kFrameCarriesBlock);
  EXPECT_STREQ(f.block_name, "FSASMLIB:IPC:1A4:1");
  EXPECT_EQ(MakeRequestFrame(1, 1, 0, 0, "", false).flags, 0u);

  const std::string long_name(100, 'N');
  const RequestFrame cut = MakeRequestFrame(1, 1, 0, 0, long_name, false);
  EXPECT_TRUE(IsRequestFrame(cut));
  // A name that is too long is cut to leave room for the terminating zero. The frame still counts
  // as well formed, so the shortening is not reported.
  EXPECT_EQ(std::string(cut.block_name), long_name.substr(0, kFrameNameBytes - 1));

  RequestFrame unterminated = f;
  // With no zero in the array, reading the name as a C string would run past its end, so such a
  // frame must be refused.
  std::memset(unterminated.block_name, 'A', kFrameNameBytes);
  EXPECT_FALSE(IsRequestFrame(unterminated));
  RequestFrame foreign = f;
  foreign.magic = kReplyFrameMagic;
  EXPECT_FALSE(IsRequestFrame(foreign));
}

// An answer to request 4 can still arrive after that request timed out and 5 was sent. It is told
// apart from garbage so that the two can be handled differently. A matching sequence number is not
// enough without the reply magic.
TEST(Frames, OnlyTheAnswerToThisRequestIsTaken) {
  EXPECT_EQ(MatchReply(MakeReplyFrame(5, 1), 5), ReplyMatch::kThisRequest);
  EXPECT_EQ(MatchReply(MakeReplyFrame(4, 1), 5), ReplyMatch::kEarlierRequest);
  ReplyFrame garbage = MakeReplyFrame(5, 1);
  garbage.magic = kRequestFrameMagic;
  EXPECT_EQ(MatchReply(garbage, 5), ReplyMatch::kNotAReply);
}

// Up to 5 ms of elapsed time is ignored: 1995 of 2000 still waits 2000, but 1994 waits 1994. The
// same margin makes 0 of 4 wait the full 4, and a negative remainder becomes 0.
TEST(Frames, ReplyWaitKeepsTheWholeTimeOutUntilItHasReallyShrunk) {
  struct Case {
    std::int64_t left_ms;
    std::uint32_t timeout_ms, want;
  } cases[] = {
      {2000, 2000, 2000}, {1996, 2000, 2000}, {1995, 2000, 2000}, {1994, 2000, 1994},
      {1, 2000, 1},       {0, 2000, 0},       {-30, 2000, 0},     {0, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyWaitMs(c.left_ms, c.timeout_ms), c.want) << c.left_ms << " of " << c.timeout_ms;
  }
}

TEST(Names, RegisteredMessagesAreTheSameForEveryCaseAndInTheirRange) {
  const std::uint32_t m = RegisteredMessageNumber("FSASMLIB:IPC");
  EXPECT_GE(m, 0xC000u);
  EXPECT_LE(m, 0xFFFFu);
  EXPECT_EQ(RegisteredMessageNumber("fsasmlib:ipc"), m);
  EXPECT_NE(RegisteredMessageNumber("FSASMLIB:IPD"), m);
  // 0 lies outside the message range and stands for failure; the link turns it into
  // kLinkNoMessage.
  EXPECT_EQ(RegisteredMessageNumber(""), 0u);
  EXPECT_EQ(RegisteredMessageNumber(nullptr), 0u);
  EXPECT_TRUE(SameName("Ab:1", "aB:1"));
  EXPECT_FALSE(SameName("Ab:1", "Ab:1 "));
}

}  // namespace
