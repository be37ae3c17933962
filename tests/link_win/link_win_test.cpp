// The real link, over the Windows services, against zerafinSIM.exe running as a child process:
// the handshake, data both ways, the failures a peer can cause, and a peer that dies mid-exchange.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "link/link_os.h"
#include "link/sim_link.h"
#include "tests/link_win/ready_child.h"

namespace {

// zerafinSIM.exe from this test's own folder.
class SimProcess : public ReadyChild {
 public:
  explicit SimProcess(const std::string& args)
      : ReadyChild(ProgramFolder() + "\\zerafinSIM.exe", args, 30000) {}
};

// Checks that no part of an open link is left: peer window, atom, mapping, view and queue
// position. It serves both after LinkClose and after a failed open, which has to undo whatever it
// had already set up.
void ExpectClosed(const SimLink& link) {
  const LinkState& s = link.State();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(s.PeerWindow, 0u);
  EXPECT_EQ(s.Atom, 0);
  EXPECT_EQ(s.Mapping, 0u);
  EXPECT_EQ(s.View, nullptr);
  EXPECT_EQ(s.Next, nullptr);
}

// The atom of this process's block name is gone (the link released it).
bool BlockAtomExists() { return GlobalFindAtomA(BlockName(GetCurrentProcessId()).c_str()) != 0; }

TEST(LinkAgainstZerafinSim, OpensAndCarriesDataBothWays) {
  SimProcess sim("");
  ASSERT_TRUE(sim.ready()) << sim.error();
  SimLink link(PlatformLinkOs());
  link.LinkReset();
  // A start value that matches none of the expected codes, so a call that leaves the result unset
  // is noticed.
  LinkResult result = 99;
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkOkay);
  EXPECT_EQ(link.InterfaceVersion(), 0x19980005);
  EXPECT_EQ(link.SimulatorVersion(), 6u);
  EXPECT_TRUE(BlockAtomExists());

  const std::uint32_t written32 = 0x11223344;
  const std::uint16_t written16 = 0xBEEF;
  // Both writes are only queued here; the one LinkProcess below carries them to the peer in a
  // single exchange.
  ASSERT_TRUE(link.LinkWrite(0x4000, 4, &written32, result));
  ASSERT_TRUE(link.LinkWrite(0x4004, 2, &written16, result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;

  std::uint32_t read32 = 0;
  std::uint16_t read16 = 0;
  std::uint8_t read8 = 0;
  ASSERT_TRUE(link.LinkRead(0x4000, 4, &read32, result));
  ASSERT_TRUE(link.LinkRead(0x4004, 2, &read16, result));
  // Values lie in little-endian order: 0x11223344 at 0x4000 is stored as 44 33 22 11, so the byte
  // at 0x4001 is 0x33.
  ASSERT_TRUE(link.LinkRead(0x4001, 1, &read8, result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;
  EXPECT_EQ(read32, written32);
  EXPECT_EQ(read16, written16);
  EXPECT_EQ(read8, 0x33);

  // The largest read the block holds travels whole.
  std::vector<std::uint8_t> big(32492, 0xEE);
  ASSERT_TRUE(link.LinkRead(0x0000, static_cast<std::uint32_t>(big.size()), big.data(), result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;
  // The read began at offset 0, so an index into big is the peer's own offset. 0x4005 holds the
  // high byte of 0xBEEF, and 0x3307 the top byte of the version 0x19980005. Nothing was written at
  // 0x7000, so the 0x00 there must have replaced the 0xEE fill.
  EXPECT_EQ(big[0x4000], 0x44);
  EXPECT_EQ(big[0x4005], 0xBE);
  EXPECT_EQ(big[0x7000], 0x00);
  EXPECT_EQ(big[0x3304 + 3], 0x19);

  link.LinkClose();
  ExpectClosed(link);
  EXPECT_FALSE(BlockAtomExists());
  // The same block name serves a second open.
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkOkay);
  link.LinkClose();
}

struct OpenFailure {
  const char* args;  // nullptr: no peer at all
  std::int32_t requested;
  LinkResult expected;
};

TEST(LinkAgainstZerafinSim, OpenFailsWithTheCodeThePeerCauses) {
  // The same old version gives two codes: kLinkWrongVersion from the default window class,
  // kLinkNoServerSim from FS98MAIN. The last row asks for simulator 6 while the peer reports 7.
  const OpenFailure cases[] = {
      {nullptr, 0, kLinkNoPeer},
      {"--reply 0", 0, kLinkBadData},
      {"--interface-version 0x19980004", 0, kLinkWrongVersion},
      {"--class FS98MAIN --interface-version 0x19980004", 0, kLinkNoServerSim},
      {"--sim 7", 6, kLinkWrongSimulator},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.args == nullptr ? "no peer" : c.args);
    // Declared outside the if and before the link, so the peer lives through the open and is
    // destroyed after the link.
    std::unique_ptr<SimProcess> sim;
    if (c.args != nullptr) {
      sim = std::make_unique<SimProcess>(c.args);
      ASSERT_TRUE(sim->ready()) << sim->error();
    }
    SimLink link(PlatformLinkOs());
    link.LinkReset();
    LinkResult result = 99;
    EXPECT_FALSE(link.LinkOpen(c.requested, result));
    EXPECT_EQ(result, c.expected);
    ExpectClosed(link);
    EXPECT_FALSE(BlockAtomExists());
  }
}

TEST(LinkAgainstZerafinSim, ABlockNameInUseRefusesTheOpen) {
  SimProcess sim("");
  ASSERT_TRUE(sim.ready()) << sim.error();
  const std::string name = BlockName(GetCurrentProcessId());
  // Takes the name the link will want. Windows opens an existing mapping instead of failing and
  // reports it only through the last error, so the link has to check for that itself.
  HANDLE squatter =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x8000, name.c_str());
  ASSERT_NE(squatter, nullptr);

  SimLink link(PlatformLinkOs());
  link.LinkReset();
  LinkResult result = 99;
  EXPECT_FALSE(link.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkNoMapping);
  EXPECT_EQ(PlatformLinkOs().LastError(), kErrorAlreadyExists);
  ExpectClosed(link);
  EXPECT_FALSE(BlockAtomExists());

  // This was the last handle to the mapping, so Windows drops the name and the same link can now
  // open.
  CloseHandle(squatter);
  EXPECT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkOkay);
  link.LinkClose();
}

TEST(LinkAgainstZerafinSim, APeerThatDiesMidExchangeFailsTheSend) {
  struct Case {
    const char* args;
    bool kill_from_test;  // else the peer exits on its own, without answering
  };
  // The kill after 500 ms falls inside the 1500 ms delay. In the second case the open uses up
  // exchange 1, so the peer exits on exchange 2, the read below.
  const Case cases[] = {
      {"--delay-ms 1500", true},
      {"--exit-after 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    SimProcess sim(c.args);
    ASSERT_TRUE(sim.ready()) << sim.error();
    SimLink link(PlatformLinkOs());
    link.LinkReset();
    LinkResult result = 99;
    ASSERT_TRUE(link.LinkOpen(0, result)) << result;

    // A recognisable start value: it must still be there after the failed exchange, which shows
    // that nothing was copied out.
    std::uint32_t value = 0xDEADBEEF;
    ASSERT_TRUE(link.LinkRead(0x3304, 4, &value, result));
    std::thread killer;
    if (c.kill_from_test) {
      // LinkProcess blocks this thread until the send ends, so the kill has to come from another
      // one.
      killer = std::thread([&sim] {
        Sleep(500);  // the peer is now holding the exchange
        sim.Kill();
      });
    }
    EXPECT_FALSE(link.LinkProcess(result));
    // Joined before any ASSERT can leave the loop body: destroying a joinable std::thread ends the
    // program, and the lambda still refers to sim.
    if (killer.joinable()) killer.join();
    EXPECT_EQ(result, kLinkSendFailed);
    // Any error will do for the exchange that was cut off; the exact code is checked on the next
    // one, when the peer's window is already gone.
    EXPECT_NE(PlatformLinkOs().LastError(), 0u);
    EXPECT_EQ(value, 0xDEADBEEF);
    // The link stays open, with an empty queue, and keeps failing cleanly.
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.State().Next, link.State().View);
    ASSERT_TRUE(link.LinkRead(0x3304, 4, &value, result));
    EXPECT_FALSE(link.LinkProcess(result));
    EXPECT_EQ(result, kLinkSendFailed);
    EXPECT_EQ(PlatformLinkOs().LastError(), kErrorInvalidWindowHandle);
    link.LinkClose();
    ExpectClosed(link);
  }
}

}  // namespace
