// The real link of this process against zerafinSIM running as a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "link/sim_link.h"
#include "platform/posix/frame_socket_posix.h"
#include "platform/posix/runtime_dir_posix.h"
#include "tests/link_peer/sim_process.h"

namespace {

// Each test has its own runtime directory, so tests and programs running beside it never meet.
class LinkPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/zerafin-link-peer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    link_.LinkReset();
  }
  void TearDown() override {
    link_.LinkClose();
    std::filesystem::remove_all(dir_);
  }

  // One read exchange, as the programs do it; the value keeps `start` when the read fails.
  bool Read(std::uint32_t offset, std::uint32_t count, std::uint32_t& value, LinkResult& result) {
    return link_.LinkRead(offset, count, &value, result) && link_.LinkProcess(result);
  }
  std::uint32_t ReadOk(std::uint32_t offset, std::uint32_t count) {
    std::uint32_t value = 0;
    LinkResult result = 99;
    EXPECT_TRUE(Read(offset, count, value, result)) << "offset " << offset;
    EXPECT_EQ(result, kLinkOkay);
    return value;
  }
  void Open() {
    LinkResult result = 99;
    ASSERT_TRUE(link_.LinkOpen(0, result));
    ASSERT_EQ(result, kLinkOkay);
  }
  std::string SocketPath(const char* window_class = "UIPCMAIN") const {
    return dir_ + "/zerafin/" + window_class;
  }
  std::string ErrorFile() const { return dir_ + "/stderr.txt"; }
  std::string ErrorText() const {
    std::ifstream in(ErrorFile());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  SimLink link_{PlatformLinkOs()};
};

TEST_F(LinkPeer, OpensAndRoundTripsValues) {
  ChildProcess sim;
  const std::string log = dir_ + "/exchanges.log";
  ASSERT_TRUE(
      StartSim(sim, {"--set", "0x0580=0x12345678:4", "--set", "0x034F=0x18", "--log", log}));
  Open();
  {
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "exchange 1: read 0x3304 4, read 0x3308 4, write 0x330A 2; reply 1");
  }
  EXPECT_EQ(link_.SimulatorVersion(), 6u);
  EXPECT_EQ(link_.InterfaceVersion(), 0x19980005);
  EXPECT_EQ(ReadOk(0x0580, 4), 0x12345678u);
  EXPECT_EQ(ReadOk(0x034F, 1), 0x18u);

  const std::uint16_t course = 0xBEEF;
  LinkResult result = 99;
  ASSERT_TRUE(link_.LinkWrite(0x0C4E, 2, &course, result));
  ASSERT_TRUE(link_.LinkProcess(result));
  EXPECT_EQ(ReadOk(0x0C4E, 2), 0xBEEFu);

  ASSERT_TRUE(sim.WriteLine("set 0x02BC 1234 4"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  EXPECT_EQ(ReadOk(0x02BC, 4), 1234u);

  // Open twice: refused, the link keeps working.
  EXPECT_FALSE(link_.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkAlreadyOpen);
  EXPECT_EQ(ReadOk(0x0580, 4), 0x12345678u);

  // Close and open again: the same block name, a new block, over the same connection.
  link_.LinkClose();
  ASSERT_TRUE(link_.LinkOpen(6, result));
  EXPECT_EQ(ReadOk(0x0C4E, 2), 0xBEEFu);

  sim.Signal(SIGTERM);
  const int status = sim.Wait(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

TEST_F(LinkPeer, HandshakeOutcomes) {
  struct Case {
    std::vector<std::string> args;
    std::int32_t requested;
    LinkResult expected;
  } cases[] = {
      {{"--sim", "7"}, 6, kLinkWrongSimulator},
      {{"--sim", "7"}, 7, kLinkOkay},
      {{"--interface-version", "0x19980004"}, 0, kLinkWrongVersion},
      {{"--interface-version", "0x80000000"}, 0, kLinkWrongVersion},
      {{"--class", "FS98MAIN", "--interface-version", "0x19980004"}, 0, kLinkNoServerSim},
      {{"--class", "FS98MAIN"}, 0, kLinkOkay},
      {{"--reply", "0"}, 0, kLinkBadData},
      {{"--corrupt-id"}, 0, kLinkBadData},
      {{"--corrupt-terminator"}, 0, kLinkBadData},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    SCOPED_TRACE(name + "requested " + std::to_string(c.requested));
    ChildProcess sim;
    ASSERT_TRUE(StartSim(sim, c.args));
    LinkResult result = 99;
    EXPECT_EQ(link_.LinkOpen(c.requested, result), c.expected == kLinkOkay);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(link_.IsOpen(), c.expected == kLinkOkay);
    link_.LinkClose();
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(5000), 0);
  }
}

TEST_F(LinkPeer, WithoutAPeerTheOpenFindsNothing) {
  LinkResult result = 99;
  EXPECT_FALSE(link_.LinkOpen(0, result));
  EXPECT_EQ(result, kLinkNoPeer);
}

TEST_F(LinkPeer, VanishingPeerFailsTheExchangeAndARestartedOneIsFoundAgain) {
  ChildProcess first;
  ASSERT_TRUE(StartSim(first, {"--exit-after", "2", "--set", "0x0580=7:4"}));
  Open();  // exchange 1
  std::uint32_t value = 0xAAAAAAAA;
  LinkResult result = 99;
  EXPECT_FALSE(Read(0x0580, 4, value, result));  // exchange 2: the peer exits instead
  EXPECT_EQ(result, kLinkSendFailed);
  EXPECT_EQ(PlatformLinkOs().LastError(), kErrorInvalidWindowHandle);
  EXPECT_EQ(value, 0xAAAAAAAAu);
  EXPECT_EQ(first.Wait(5000), 0);

  ChildProcess second;
  ASSERT_TRUE(StartSim(second, {"--set", "0x0580=9:4"}));
  EXPECT_EQ(ReadOk(0x0580, 4), 9u);

  // Killed while the link is idle: the next send meets a dead connection (and must not die of
  // SIGPIPE), and its retry finds the new peer behind the stale socket file.
  second.Signal(SIGKILL);
  second.Wait(5000);
  ASSERT_TRUE(std::filesystem::exists(SocketPath()));
  ChildProcess third;
  ASSERT_TRUE(StartSim(third, {"--set", "0x0580=11:4"}));
  EXPECT_EQ(ReadOk(0x0580, 4), 11u);
}

TEST_F(LinkPeer, SlowPeerTimesOutEverySendAndALateReplyIsNeverTaken) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=5:4"}));
  Open();
  ASSERT_TRUE(sim.WriteLine("fault delay 2500"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  std::uint32_t value = 0xAAAAAAAA;
  LinkResult result = 99;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(0x0580, 4, value, result));
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, kLinkSendFailed);
  EXPECT_EQ(PlatformLinkOs().LastError(), kErrorTimeout);
  EXPECT_EQ(value, 0xAAAAAAAAu);
  EXPECT_GE(spent, std::chrono::seconds(20));  // eleven sends waited out their time-out

  // Back to prompt answers: the next exchange gets its own reply and value.
  ASSERT_TRUE(sim.WriteLine("fault none"));
  ASSERT_TRUE(sim.Expect("ok", 10000));
  ASSERT_TRUE(sim.WriteLine("set 0x0580 6 4"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  EXPECT_EQ(ReadOk(0x0580, 4), 6u);
}

// A peer killed while the client waits for its answer (through the block's hand-off, after the
// first exchanges) is noticed by its hang-up, not by waiting out the time-out of every retry.
TEST_F(LinkPeer, PeerKilledDuringTheWaitFailsTheExchangeWithoutItsTimeOuts) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=5:4"}));
  Open();
  EXPECT_EQ(ReadOk(0x0580, 4), 5u);
  ASSERT_TRUE(sim.WriteLine("fault delay 1500"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  std::thread killer([&sim] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Signal(SIGKILL);
  });
  std::uint32_t value = 0xAAAAAAAA;
  LinkResult result = 99;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read(0x0580, 4, value, result));
  const auto spent = std::chrono::steady_clock::now() - start;
  killer.join();
  EXPECT_EQ(result, kLinkSendFailed);
  EXPECT_EQ(PlatformLinkOs().LastError(), kErrorInvalidWindowHandle);
  EXPECT_EQ(value, 0xAAAAAAAAu);
  // Noticed at once: 0.3 s, then ten retries that find no peer, 100 ms apart (about 1.3 s).
  // A first send that waited out its 2000 ms would make it 3.3 s.
  EXPECT_LT(spent, std::chrono::milliseconds(2700));
  sim.Wait(5000);
}

TEST_F(LinkPeer, SilentPeerLeavesEverySendToTimeOut) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--no-answer-after", "1", "--set", "0x0580=5:4"}));
  Open();  // the one exchange answered
  std::uint32_t value = 0xAAAAAAAA;
  LinkResult result = 99;
  EXPECT_FALSE(Read(0x0580, 4, value, result));
  EXPECT_EQ(result, kLinkSendFailed);
  EXPECT_EQ(PlatformLinkOs().LastError(), kErrorTimeout);
  EXPECT_EQ(value, 0xAAAAAAAAu);
  ASSERT_TRUE(sim.WriteLine("fault none"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  EXPECT_EQ(ReadOk(0x0580, 4), 5u);
}

// Counts the shared-memory names that a process of this user with this id could have made
// (tests beside this one may make such names as other users).
int SharedMemoryNamesOf(pid_t pid) {
  char tag[32];
  std::snprintf(tag, sizeof tag, ":%X:1", static_cast<unsigned>(pid));
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    struct stat st {};
    if (entry.path().filename().string().find(tag) != std::string::npos &&
        stat(entry.path().c_str(), &st) == 0 && st.st_uid == getuid()) {
      ++n;
    }
  }
  return n;
}

TEST_F(LinkPeer, NoSharedMemoryNameOutlivesAKilledProgram) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=3:4"}));
  ChildProcess probe;
  ASSERT_TRUE(probe.Start(LINK_PROBE_PATH, {}));
  ASSERT_TRUE(probe.Expect("open 0", 10000));
  ASSERT_TRUE(probe.WriteLine("read 0x0580 4"));
  ASSERT_TRUE(probe.Expect("value 3 result 0", 5000));
  EXPECT_EQ(SharedMemoryNamesOf(probe.Pid()), 0);  // never there, even while open
  const pid_t pid = probe.Pid();
  probe.Signal(SIGKILL);
  probe.Wait(5000);
  EXPECT_EQ(SharedMemoryNamesOf(pid), 0);
  // The peer goes on serving others after its client was killed mid-session.
  Open();
  EXPECT_EQ(ReadOk(0x0580, 4), 3u);
}

TEST_F(LinkPeer, ServesSeveralClientsAndIsNotHeldByAStalledOne) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=0x42:4"}));
  // A client that sends half a request and then nothing.
  const int stalled = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", SocketPath().c_str());
  ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const char half[20] = {'Z', 'R', 'F', 'R'};
  ASSERT_EQ(write(stalled, half, sizeof half), static_cast<ssize_t>(sizeof half));

  ChildProcess a, b;
  ASSERT_TRUE(a.Start(LINK_PROBE_PATH, {}));
  ASSERT_TRUE(b.Start(LINK_PROBE_PATH, {}));
  ASSERT_TRUE(a.Expect("open 0", 10000));
  ASSERT_TRUE(b.Expect("open 0", 10000));
  Open();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(a.WriteLine("read 0x0580 4"));
    ASSERT_TRUE(b.WriteLine("read 0x0580 4"));
    EXPECT_EQ(ReadOk(0x0580, 4), 0x42u);
    EXPECT_TRUE(a.Expect("value 42 result 0", 5000));
    EXPECT_TRUE(b.Expect("value 42 result 0", 5000));
  }
  close(stalled);
}

TEST_F(LinkPeer, ASecondPeerOfTheSameClassIsRefused) {
  ChildProcess first;
  ASSERT_TRUE(StartSim(first, {}));
  ChildProcess second;
  ASSERT_TRUE(second.Start(SimProgramPath(), {}, ErrorFile()));
  const int status = second.Wait(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ErrorText().find("another peer already serves UIPCMAIN"), std::string::npos)
      << ErrorText();
  // The network class is another window: both may serve at once.
  ChildProcess network;
  EXPECT_TRUE(StartSim(network, {"--class", "FS98MAIN"}));
  Open();  // the link prefers UIPCMAIN
  EXPECT_EQ(ReadOk(0x3308, 4), 0xFADE0006u);

  // Ctrl+C ends a peer cleanly: its socket goes, the other class's stays.
  first.Signal(SIGINT);
  EXPECT_EQ(first.Wait(5000), 0);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  EXPECT_TRUE(std::filesystem::exists(SocketPath("FS98MAIN")));
}

TEST_F(LinkPeer, BadCommandLineExitsWithTwoNamingTheArgument) {
  ChildProcess sim;
  ASSERT_TRUE(sim.Start(SimProgramPath(), {"--delay-ms", "soon"}, ErrorFile()));
  const int status = sim.Wait(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(ErrorText().find("'soon'"), std::string::npos) << ErrorText();
}

TEST_F(LinkPeer, BadStdinLineIsReportedByNumberAndChangesNothing) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=1:4"}, ErrorFile()));
  ASSERT_TRUE(sim.WriteLine("set 0x0580 2 4"));
  ASSERT_TRUE(sim.WriteLine("set 0x0580 0x1FFFF 2"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  Open();
  EXPECT_EQ(ReadOk(0x0580, 4), 2u);
  ASSERT_TRUE(sim.WriteLine("quit"));
  ASSERT_TRUE(sim.Expect("ok", 5000));
  EXPECT_EQ(sim.Wait(5000), 0);
  EXPECT_NE(ErrorText().find("line 2: bad command 'set 0x0580 0x1FFFF 2'"), std::string::npos)
      << ErrorText();
}

// A raw client of the peer's socket, for frames the link would never send.
struct RawClient {
  int fd = -1;
  explicit RawClient(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      fd = -1;
    }
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
  bool Send(const RequestFrame& frame, int block_fd = -1) {
    return SendFrame(fd, &frame, sizeof frame, block_fd) == FrameIo::kDone;
  }
  // The reply, or -1 when the peer closed the connection instead.
  std::int64_t Reply(std::uint32_t sequence) {
    ReplyFrame r{};
    if (recv(fd, &r, sizeof r, MSG_WAITALL) != sizeof r) return -1;
    EXPECT_EQ(r.magic, kReplyFrameMagic);
    EXPECT_EQ(r.sequence, sequence);
    return static_cast<std::int64_t>(r.reply);
  }
};

RequestFrame Frame(std::uint32_t sequence, const char* name, bool carries_block) {
  return MakeRequestFrame(sequence, RegisteredMessageNumber(kLinkMessageName), 0, 0, name,
                          carries_block);
}

// A read of 4 bytes at 0x0580 in a fresh block of `bytes`, as a memfd, sealed as the link seals.
int BlockFd(std::size_t bytes, bool sealed = true) {
  const int fd = memfd_create("block", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return -1;
  if (sealed && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0) return -1;
  const std::uint32_t read[4] = {1, 0x0580, 4, 0};
  if (pwrite(fd, read, sizeof read, 0) != sizeof read) return -1;
  return fd;
}

TEST_F(LinkPeer, MalformedFramesGetZeroOrTheDoorAndTheRestIsServed) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {"--set", "0x0580=0x77:4"}));

  {  // not the protocol: the connection is closed
    RawClient c(SocketPath());
    RequestFrame f = Frame(1, "X", false);
    f.magic = 0x12345678;
    ASSERT_TRUE(c.Send(f));
    EXPECT_EQ(c.Reply(1), -1);
  }
  {  // a name without a NUL within the frame: closed too
    RawClient c(SocketPath());
    RequestFrame f = Frame(1, "", false);
    std::memset(f.block_name, 'A', sizeof f.block_name);
    ASSERT_TRUE(c.Send(f));
    EXPECT_EQ(c.Reply(1), -1);
  }
  {  // a block never handed over, or too small to be one: answered 0
    RawClient c(SocketPath());
    ASSERT_TRUE(c.Send(Frame(1, "NEVER", false)));
    EXPECT_EQ(c.Reply(1), 0);
    const int small = BlockFd(100);
    ASSERT_TRUE(c.Send(Frame(2, "SMALL", true), small));
    EXPECT_EQ(c.Reply(2), 0);
    close(small);
    ASSERT_TRUE(c.Send(Frame(3, "SMALL", false)));
    EXPECT_EQ(c.Reply(3), 0);
    const int unsealed = BlockFd(kBlockBytes, false);  // could be cut short under the peer
    ASSERT_TRUE(c.Send(Frame(4, "UNSEALED", true), unsealed));
    EXPECT_EQ(c.Reply(4), 0);
    close(unsealed);
  }
  {  // a good block, then a message other than the link's: 0, and the block is left alone
    RawClient c(SocketPath());
    const int block = BlockFd(kBlockBytes);
    ASSERT_TRUE(c.Send(Frame(1, "GOOD", true), block));
    EXPECT_EQ(c.Reply(1), 1);
    std::uint32_t value = 0;
    ASSERT_EQ(pread(block, &value, 4, 16), 4);
    EXPECT_EQ(value, 0x77u);
    ASSERT_EQ(pwrite(block, "\0\0\0\0", 4, 16), 4);
    RequestFrame other = Frame(2, "GOOD", false);
    other.message ^= 1;
    ASSERT_TRUE(c.Send(other));
    EXPECT_EQ(c.Reply(2), 0);
    ASSERT_EQ(pread(block, &value, 4, 16), 4);
    EXPECT_EQ(value, 0u);
    close(block);
  }
  Open();
  EXPECT_EQ(ReadOk(0x0580, 4), 0x77u);
}

}  // namespace
