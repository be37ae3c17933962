// The Linux link services on their own: the runtime directory rules, atoms, mappings.

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "link/link_os.h"
#include "link/sim_link.h"
#include "platform/posix/frame_socket_posix.h"
#include "platform/posix/runtime_dir_posix.h"
#include "tests/link_peer/sim_process.h"

namespace {

// Tests the POSIX link services with real directories, sockets, shared memory and a child
// simulator process. The fixture points XDG_RUNTIME_DIR at a fresh directory for each of its
// tests, so the folder PeerRuntimeDir derives from it does not exist yet. From that folder
// PeerSocketPath builds the socket path, on which either the started sim or the scripted WirePeer
// listens while the link connects. The tests of socket names, atoms and mappings do without the
// fixture.
class RuntimeDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so the template has to be a writable array
    // and not a string literal.
    char dir[] = "/tmp/zerafin-runtime-dir-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    base_ = dir;
    // The 1 replaces a value that is already set. As this runs before each fixture test, the test
    // that unsets the variable does not affect the next one.
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }
  std::string base_;
};

TEST_F(RuntimeDir, IsCreatedPrivate) {
  // With no mask, the mode asked for at creation reaches the disk unchanged. A mask of 077 would
  // turn even 0777 into 0700 and hide a wrong mode. It is put back before the first ASSERT, which
  // may leave the test early.
  const mode_t old = umask(0);
  std::string dir, error;
  const bool ok = PeerRuntimeDir(dir, error);
  umask(old);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(dir, base_ + "/zerafin");
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place would be judged by
  // itself and not by its target.
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(PeerRuntimeDir(dir, error)) << error;  // and is accepted once it exists
}

// Without XDG_RUNTIME_DIR the folder lies in the user's home, where no other user can make it
// first, under the same rules.
TEST_F(RuntimeDir, WithoutARuntimeDirTheFolderIsInTheHome) {
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer getenv returned. Afterwards old_home serves
  // just to tell whether HOME was set at all.
  const std::string saved = old_home ? old_home : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("HOME", base_.c_str(), 1);
  std::string dir, error;
  EXPECT_TRUE(PeerRuntimeDir(dir, error)) << error;
  EXPECT_EQ(dir, base_ + "/.zerafin-run");
  // The folder was accepted a moment ago. Refusing it now shows that the mode is checked on an
  // existing folder too, not just set at creation.
  chmod(dir.c_str(), 0755);
  EXPECT_FALSE(PeerRuntimeDir(dir, error));
  EXPECT_NE(error.find("has mode 0755"), std::string::npos) << error;
  if (old_home) setenv("HOME", saved.c_str(), 1);
}

// Connections that hand over no block (a stuck or careless program of the same user) are closed
// after 2 s, and a crowd of them does not keep a display out.
TEST_F(RuntimeDir, IdleConnectionsAreClosedAndDoNotLockTheLinkOut) {
  ChildProcess sim;
  ASSERT_TRUE(StartSim(sim, {}));
  std::string dir, path, error;
  ASSERT_TRUE(PeerRuntimeDir(dir, error)) << error;
  ASSERT_TRUE(PeerSocketPath(dir, "UIPCMAIN", path, error)) << error;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The extra byte is the terminating null. The path is short here: 31 characters of base_, 8 of
  // "/zerafin" and 9 of "/UIPCMAIN" make 48, well within sun_path.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The socket blocks, so when the listen queue is full connect waits for the sim to accept
    // instead of failing.
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    idle.push_back(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  SimLink link(PlatformLinkOs());
  link.LinkReset();
  LinkResult result = kLinkOkay;
  ASSERT_TRUE(link.LinkOpen(0, result)) << result;
  std::uint32_t version = 0;
  // A whole exchange has to succeed, not just the open, while this test still holds its ends of
  // the 100 idle connections.
  EXPECT_TRUE(link.LinkRead(0x3304, 4, &version, result) && link.LinkProcess(result)) << result;
  link.LinkClose();
  // The last idle connection, which took no display's place, is closed by the 2 s rule.
  pollfd p{idle.back(), POLLIN | POLLRDHUP, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  // 0 means the peer closed the stream; a connection still open with nothing to read would give
  // -1. MSG_DONTWAIT keeps a wrong wake-up from hanging the test.
  EXPECT_EQ(recv(idle.back(), &byte, 1, MSG_DONTWAIT), 0);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The clock starts after the last connect, so the measured time can fall a little short of 2 s;
  // the bound leaves room for that. A slow link exchange just makes it longer.
  EXPECT_GE(waited, 1.5);
  for (int fd : idle) close(fd);
  sim.Signal(SIGTERM);
  sim.Wait(5000);
}

// A directory that others could use to stand in for the peer is refused by both sides.
TEST_F(RuntimeDir, UnsafeDirectoriesAreRefusedByLinkAndPeer) {
  const std::string dir = base_ + "/zerafin";
  const std::string elsewhere = base_ + "/elsewhere";
  struct Case {
    const char* what;
    // A plain function pointer: the lambdas below can capture nothing and get both paths as
    // arguments.
    void (*make)(const std::string& dir, const std::string& elsewhere);
    const char* message;
  } cases[] = {
      {"open to others",
       [](const std::string& d, const std::string&) {
         mkdir(d.c_str(), 0700);
         // The umask applies to mkdir but not to chmod, so this gives exactly the 0755 that the
         // message names.
         chmod(d.c_str(), 0755);
       },
       "has mode 0755"},
      {"a symbolic link",
       [](const std::string& d, const std::string& e) {
         // The target is itself a 0700 directory, which leaves the link as the reason for the
         // refusal.
         mkdir(e.c_str(), 0700);
         symlink(e.c_str(), d.c_str());
       },
       "is a symbolic link"},
      {"a file", [](const std::string& d, const std::string&) { std::ofstream(d) << "x"; },
       "is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both paths must be gone before make runs, or its mkdir or symlink would fail. remove_all
    // deletes a link and not what it points to, so the target is removed separately.
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(elsewhere);
    c.make(dir, elsewhere);
    std::string got, error;
    EXPECT_FALSE(PeerRuntimeDir(got, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;

    const std::string errors = base_ + "/stderr.txt";
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(SimProgramPath(), {}, errors));
    const int status = sim.Wait(5000);
    // The sim must end by itself with status 1; death by a signal does not count as a refusal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::ifstream in(errors);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find(c.message), std::string::npos) << text;

    SimLink link(PlatformLinkOs());
    link.LinkReset();
    // LinkOpen has to replace this starting value even when it fails.
    LinkResult result = 99;
    EXPECT_FALSE(link.LinkOpen(0, result));
    EXPECT_EQ(result, kLinkNoPeer);
  }
}

// The class name becomes the last part of the path, so one with a slash could lead out of the
// directory. The last bad name, 26 letters and 7 digits, has 33 characters.
TEST(PeerSocketPath, OnlyPlainClassNames) {
  std::string path, error;
  EXPECT_TRUE(PeerSocketPath("/run/x", "UIPCMAIN", path, error));
  EXPECT_EQ(path, "/run/x/UIPCMAIN");
  for (const char* bad :
       {"", "../UIPCMAIN", "UIPC MAIN", "A/B", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PeerSocketPath("/run/x", bad, path, error));
    EXPECT_NE(error.find("not a plain name"), std::string::npos);
  }
  // The name is plain here, but 120 + 1 + 8 = 129 characters exceed the 108 bytes of sun_path on
  // Linux.
  EXPECT_FALSE(PeerSocketPath(std::string(120, 'd'), "UIPCMAIN", path, error));
}

TEST(LinkOsPosix, MessagesAreStableAndAtomsCounted) {
  LinkOs& os = PlatformLinkOs();
  const std::uint32_t m = os.RegisterMessage("FSASMLIB:IPC");
  EXPECT_GE(m, 0xC000u);
  EXPECT_LE(m, 0xFFFFu);
  // Names are compared without regard to case, for messages here and for atoms below.
  EXPECT_EQ(os.RegisterMessage("fsasmlib:ipc"), m);
  EXPECT_EQ(RegisteredMessageNumber("FSASMLIB:IPC"), m);  // what every peer computes
  EXPECT_EQ(os.RegisterMessage(""), 0u);

  const std::uint16_t a = os.AddAtom("FSASMLIB:IPC:TEST:1");
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(os.AddAtom("fsasmlib:ipc:test:1"), a);  // a second reference
  os.DeleteAtom(a);
  // The reference count has gone 1, 2, 1 and is now 2 again, so two more deletes are needed to
  // release the atom.
  EXPECT_EQ(os.AddAtom("FSASMLIB:IPC:TEST:1"), a);  // still there
  os.DeleteAtom(a);
  os.DeleteAtom(a);
  const std::uint16_t other = os.AddAtom("FSASMLIB:IPC:OTHER:1");
  EXPECT_NE(other, 0);
  os.DeleteAtom(other);
  EXPECT_EQ(os.AddAtom(""), 0);
  EXPECT_EQ(os.AddAtom(std::string(256, 'x').c_str()), 0);
}

TEST(LinkOsPosix, MappingOfANameInUseReportsAlreadyExists) {
  LinkOs& os = PlatformLinkOs();
  const OsHandle first = os.CreateMapping("FSASMLIB:IPC:MAPTEST:1", kBlockBytes);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(os.LastError(), 0u);
  std::uint8_t* view = os.MapView(first);
  ASSERT_NE(view, nullptr);
  view[kBlockBytes - 1] = 7;  // the whole block is writable

  // A name in use still yields a handle, with the error code telling that the block is not new.
  // This handle has to be closed as well as the first.
  const OsHandle again = os.CreateMapping("FSASMLIB:IPC:MAPTEST:1", kBlockBytes);
  EXPECT_EQ(os.LastError(), kErrorAlreadyExists);
  os.CloseMapping(again);
  os.UnmapView(view);
  os.CloseMapping(first);

  // With the view unmapped and both handles closed the name is free again, so this create reports
  // no error.
  const OsHandle fresh = os.CreateMapping("FSASMLIB:IPC:MAPTEST:1", kBlockBytes);
  EXPECT_NE(fresh, 0u);
  EXPECT_EQ(os.LastError(), 0u);
  os.CloseMapping(fresh);

  // A marker value: a failed send must leave the reply as it was.
  std::uintptr_t reply = 5;
  EXPECT_FALSE(os.SendTimed(0x1234, 0xC000, 0, 0, 100, &reply));
  EXPECT_EQ(os.LastError(), kErrorInvalidWindowHandle);
  EXPECT_EQ(reply, 5u);
}

// A scripted peer on the class's socket: what the link puts on the wire, frame by frame.
struct WirePeer {
  // Both descriptors stay -1 until Listen and Accept fill them, and the destructor closes those
  // that were opened.
  int listen_fd = -1;
  int fd = -1;
  struct Seen {
    RequestFrame frame;
    int block_fd;  // -1 when no descriptor came with the frame
  };

  bool Listen(const std::string& path) {
    listen_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    return bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           listen(listen_fd, 4) == 0;
  }
  bool Accept() { return (fd = accept(listen_fd, nullptr, nullptr)) >= 0; }
  // A descriptor that arrives with the frame is left in seen.block_fd for the caller to close.
  bool Receive(Seen& seen) {
    seen.block_fd = -1;
    return ReceiveFrame(fd, &seen.frame, sizeof seen.frame, seen.block_fd) == FrameIo::kDone;
  }
  void Reply(std::uint32_t sequence, std::uint64_t value) {
    const ReplyFrame r = MakeReplyFrame(sequence, value);
    SendFrame(fd, &r, sizeof r);
  }
  ~WirePeer() {
    if (fd >= 0) close(fd);
    if (listen_fd >= 0) close(listen_fd);
  }
};

TEST_F(RuntimeDir, LinkHandsTheBlockOverOncePerConnectionAndTakesOnlyItsOwnReply) {
  std::string dir, path, error;
  ASSERT_TRUE(PeerRuntimeDir(dir, error)) << error;
  ASSERT_TRUE(PeerSocketPath(dir, "WIRETEST", path, error));
  WirePeer peer;
  ASSERT_TRUE(peer.Listen(path));

  LinkOs& os = PlatformLinkOs();
  const OsHandle window = os.FindPeerWindow("WIRETEST");
  ASSERT_NE(window, 0u);
  // No other thread runs yet, so FindPeerWindow must already have connected, or this accept would
  // block forever. The listen queue lets that connect finish before the accept.
  ASSERT_TRUE(peer.Accept());
  const std::string name = BlockName(os.ProcessId());
  const std::uint16_t atom = os.AddAtom(name.c_str());
  const OsHandle mapping = os.CreateMapping(name.c_str(), kBlockBytes);
  std::uint8_t* view = os.MapView(mapping);
  ASSERT_NE(view, nullptr);
  const std::uint32_t message = os.RegisterMessage(kLinkMessageName);
  // Atoms from 0xC000 up turn negative: 0xC001 becomes -16383, and the frame must carry that same
  // value.
  const std::intptr_t wparam = static_cast<std::int16_t>(atom);  // widened with its sign

  // Sized before the thread starts, which fills the elements in place. The test reads them after
  // the join.
  std::vector<WirePeer::Seen> seen(2);
  std::thread server([&] {
    for (WirePeer::Seen& s : seen) {
      if (!peer.Receive(s)) return;
      if (s.block_fd >= 0) {
        // The peer's own view of the block: what it writes, the client sees.
        void* p = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, s.block_fd, 0);
        if (p != MAP_FAILED) {
          static_cast<std::uint8_t*>(p)[16] = 0x5A;
          munmap(p, kBlockBytes);
        }
      }
      // A stray answer to some other request comes first; it must be passed over.
      peer.Reply(s.frame.sequence - 1, 99);
      // Had the link taken the stray answer, the caller would see 99 and not 1.
      peer.Reply(s.frame.sequence, 1);
    }
  });
  std::uintptr_t reply = 0;
  EXPECT_TRUE(os.SendTimed(window, message, wparam, 0, 2000, &reply));
  EXPECT_EQ(reply, 1u);
  EXPECT_EQ(os.LastError(), 0u);
  EXPECT_EQ(view[16], 0x5A);
  // Cleared so that the 1 checked below must come from the second send.
  reply = 0;
  EXPECT_TRUE(os.SendTimed(window, message, wparam, 0, 2000, &reply));
  EXPECT_EQ(reply, 1u);
  server.join();

  EXPECT_EQ(std::string(seen[0].frame.block_name), name);
  EXPECT_EQ(seen[0].frame.message, message);
  EXPECT_EQ(seen[0].frame.wparam, wparam);
  EXPECT_EQ(seen[0].frame.lparam, 0);
  EXPECT_TRUE(seen[0].frame.flags & kFrameCarriesBlock);
  ASSERT_GE(seen[0].block_fd, 0);
  struct stat st {};
  ASSERT_EQ(fstat(seen[0].block_fd, &st), 0);
  EXPECT_GE(st.st_size, static_cast<off_t>(kBlockBytes));
  // Sealed: neither side can shrink or grow it, nor lift the seals.
  const int seals = fcntl(seen[0].block_fd, F_GET_SEALS);
  // Other seals may be set as well. Without the shrink seal, one side could cut the file and the
  // other would get SIGBUS on touching its mapping past the new end.
  EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_NE(ftruncate(seen[0].block_fd, 100), 0);
  close(seen[0].block_fd);
  EXPECT_EQ(seen[1].block_fd, -1);  // once per connection
  EXPECT_FALSE(seen[1].frame.flags & kFrameCarriesBlock);
  EXPECT_NE(seen[1].frame.sequence, seen[0].frame.sequence);

  os.DeleteAtom(atom);
  os.UnmapView(view);
  os.CloseMapping(mapping);
}

}  // namespace
