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

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  const std::size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

// zerafinSIM.exe, started with its standard input and output on pipes; it is ready once it has
// printed its "ready" line.
class SimProcess {
 public:
  explicit SimProcess(const std::string& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_out = nullptr, child_in = nullptr;
    if (!CreatePipe(&out_, &child_out, &inherit, 0) || !CreatePipe(&child_in, &in_, &inherit, 0)) {
      error_ = "CreatePipe failed";
      return;
    }
    // The child inherits only its own ends.
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = "\"" + ProgramFolder() + "\\zerafinSIM.exe\" " + args;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
      error_ =
          "CreateProcessA failed (error " + std::to_string(GetLastError()) + ") for " + command;
    } else {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    CloseHandle(child_out);
    CloseHandle(child_in);
    if (process_ != nullptr) WaitReady();
  }

  ~SimProcess() {
    if (process_ != nullptr) {
      DWORD written = 0;
      WriteFile(in_, "quit\n", 5, &written, nullptr);
      if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) Kill();
      CloseHandle(process_);
    }
    if (in_ != nullptr) CloseHandle(in_);
    if (out_ != nullptr) CloseHandle(out_);
  }

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void Kill() {
    TerminateProcess(process_, 9);
    WaitForSingleObject(process_, 10000);
  }

 private:
  void WaitReady() {
    std::string seen;
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (GetTickCount64() < deadline) {
      DWORD available = 0;
      if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr)) break;  // it ended
      if (available == 0) {
        Sleep(10);
        continue;
      }
      char buffer[256];
      DWORD got = 0;
      if (!ReadFile(out_, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      seen.append(buffer, got);
      if (seen.find("ready\n") != std::string::npos ||
          seen.find("ready\r\n") != std::string::npos) {
        ready_ = true;
        return;
      }
    }
    error_ = "zerafinSIM did not get ready; its output: '" + seen + "'";
  }

  HANDLE process_ = nullptr;
  HANDLE in_ = nullptr;
  HANDLE out_ = nullptr;
  bool ready_ = false;
  std::string error_;
};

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
  LinkResult result = 99;
  ASSERT_TRUE(link.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkOkay);
  EXPECT_EQ(link.InterfaceVersion(), 0x19980005);
  EXPECT_EQ(link.SimulatorVersion(), 6u);
  EXPECT_TRUE(BlockAtomExists());

  const std::uint32_t written32 = 0x11223344;
  const std::uint16_t written16 = 0xBEEF;
  ASSERT_TRUE(link.LinkWrite(0x4000, 4, &written32, result));
  ASSERT_TRUE(link.LinkWrite(0x4004, 2, &written16, result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;

  std::uint32_t read32 = 0;
  std::uint16_t read16 = 0;
  std::uint8_t read8 = 0;
  ASSERT_TRUE(link.LinkRead(0x4000, 4, &read32, result));
  ASSERT_TRUE(link.LinkRead(0x4004, 2, &read16, result));
  ASSERT_TRUE(link.LinkRead(0x4001, 1, &read8, result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;
  EXPECT_EQ(read32, written32);
  EXPECT_EQ(read16, written16);
  EXPECT_EQ(read8, 0x33);

  // The largest read the block holds travels whole.
  std::vector<std::uint8_t> big(32492, 0xEE);
  ASSERT_TRUE(link.LinkRead(0x0000, static_cast<std::uint32_t>(big.size()), big.data(), result));
  ASSERT_TRUE(link.LinkProcess(result)) << result;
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
  const OpenFailure cases[] = {
      {nullptr, 0, kLinkNoPeer},
      {"--reply 0", 0, kLinkBadData},
      {"--interface-version 0x19980004", 0, kLinkWrongVersion},
      {"--class FS98MAIN --interface-version 0x19980004", 0, kLinkNoServerSim},
      {"--sim 7", 6, kLinkWrongSimulator},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.args == nullptr ? "no peer" : c.args);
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

    std::uint32_t value = 0xDEADBEEF;
    ASSERT_TRUE(link.LinkRead(0x3304, 4, &value, result));
    std::thread killer;
    if (c.kill_from_test) {
      killer = std::thread([&sim] {
        Sleep(500);  // the peer is now holding the exchange
        sim.Kill();
      });
    }
    EXPECT_FALSE(link.LinkProcess(result));
    if (killer.joinable()) killer.join();
    EXPECT_EQ(result, kLinkSendFailed);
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
