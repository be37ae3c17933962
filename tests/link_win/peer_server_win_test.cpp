// The Windows peer server on a thread of its own, driven through the Windows link services from
// the test's thread: what the handler sees, what the client gets back, and the refusals.

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "link/link_os.h"
#include "link/request_block.h"
#include "peer/peer_server.h"

namespace {

constexpr std::uint32_t kBlock = 0x8000;

// A server serving `window_class` on its own thread until the object goes away.
class ServerThread {
 public:
  ServerThread(std::string window_class, RequestHandler handler)
      : class_(std::move(window_class)), handler_(std::move(handler)) {
    std::promise<void> started;
    std::future<void> started_future = started.get_future();
    thread_ = std::thread([this, &started] {
      auto server = MakePlatformPeerServer();
      listening_ = server->Listen(class_, listen_error_);
      started.set_value();
      if (!listening_) return;
      std::string error;
      while (!stop_) {
        if (!server->ServeFor(20, handler_, error)) {
          serve_error_ = error;
          return;
        }
      }
    });
    started_future.wait();
  }
  ~ServerThread() {
    stop_ = true;
    thread_.join();
  }
  bool listening() const { return listening_; }
  const std::string& listen_error() const { return listen_error_; }

 private:
  std::string class_;
  RequestHandler handler_;
  std::atomic<bool> stop_{false};
  bool listening_ = false;
  std::string listen_error_;
  std::string serve_error_;
  std::thread thread_;
};

std::string UniqueClass(const char* tag) {
  return std::string("ZerafinTestPeer") + tag + std::to_string(GetCurrentProcessId());
}

// The client's side of one request, as the link makes it.
struct Client {
  LinkOs& os = PlatformLinkOs();
  std::string name;
  std::uint16_t atom = 0;
  OsHandle mapping = 0;
  std::uint8_t* view = nullptr;
  std::uint32_t message = 0;

  explicit Client(const std::string& block_name, std::uint32_t bytes = kBlock) : name(block_name) {
    message = os.RegisterMessage("FSASMLIB:IPC");
    atom = os.AddAtom(name.c_str());
    mapping = os.CreateMapping(name.c_str(), bytes);
    if (mapping != 0) view = os.MapView(mapping);
  }
  ~Client() {
    if (atom != 0) os.DeleteAtom(atom);
    if (view != nullptr) os.UnmapView(view);
    if (mapping != 0) os.CloseMapping(mapping);
  }
  // Sends with wParam widened with its sign, as the link does.
  bool Send(OsHandle window, std::uintptr_t& reply, std::uint32_t timeout_ms = 2000) {
    return os.SendTimed(window, message, static_cast<std::int16_t>(atom), 0, timeout_ms, &reply);
  }
};

TEST(PeerServerWin32, HandsTheClientsBlockToTheHandlerAndReturnsItsReply) {
  std::mutex mutex;
  std::size_t seen_bytes = 0;
  std::uint8_t seen_first = 0;
  std::uintptr_t next_reply = 1;
  const std::string cls = UniqueClass("A");
  ServerThread server(cls, [&](std::uint8_t* block, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    seen_bytes = bytes;
    seen_first = block[0];
    block[bytes - 1] = 0x5A;  // the whole block is writable
    block[1] = 0xA5;
    return std::optional<std::uintptr_t>(next_reply);
  });
  ASSERT_TRUE(server.listening()) << server.listen_error();

  Client client("ZerafinTestBlock:A:" + std::to_string(GetCurrentProcessId()));
  ASSERT_NE(client.view, nullptr);
  ASSERT_LT(client.atom, 0xFFFF);
  ASSERT_GE(client.atom, 0xC000);  // a string atom, so the widened wParam is negative
  const OsHandle window = client.os.FindPeerWindow(cls.c_str());
  ASSERT_NE(window, 0u);

  for (std::uintptr_t reply_value :
       {std::uintptr_t{1}, std::uintptr_t{0}, std::uintptr_t{0x1234}}) {
    SCOPED_TRACE(reply_value);
    {
      std::lock_guard<std::mutex> lock(mutex);
      next_reply = reply_value;
    }
    client.view[0] = static_cast<std::uint8_t>(reply_value + 7);
    client.view[1] = 0;
    std::uintptr_t reply = 99;
    ASSERT_TRUE(client.Send(window, reply));
    EXPECT_EQ(reply, reply_value);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen_bytes, kBlock);
    EXPECT_EQ(seen_first, static_cast<std::uint8_t>(reply_value + 7));
    EXPECT_EQ(client.view[1], 0xA5);
    EXPECT_EQ(client.view[kBlock - 1], 0x5A);
  }
}

// A handler that answers every read with bytes of (offset + bias), so each answer tells which
// request and which round it belongs to; bias 0 with offset 0 answers zeros.
struct FillingHandler {
  std::atomic<std::uint8_t> bias{0};
  RequestHandler handler() {
    return [this](std::uint8_t* block, std::size_t bytes) {
      const bool ok = WalkBlock(block, bytes, [&](const BlockRecord& r) {
                        if (r.id == kReadId) {
                          std::memset(block + r.data, static_cast<std::uint8_t>(r.offset + bias),
                                      r.count);
                        }
                      }).has_value();
      return std::optional<std::uintptr_t>(ok ? 1 : 0);
    };
  }
};

// Queues one 4-byte read of `offset` as the link does (its data zeroed), with a write before it
// when asked, and the terminator.
void QueueRead(std::uint8_t* view, std::uint32_t offset, bool with_write = false) {
  std::uint8_t* p = view;
  if (with_write) {
    p = PutWriteHeader(p, 0x0BC8, 2);
    p[0] = 1;
    p[1] = 0;
    p += 2;
  }
  std::uint8_t* data = PutReadHeader(p, offset, 4, 0x00401000);
  std::memset(data, 0, 4);
  PutU32(data + 4, kEndId);
}

// Where the data of the read that QueueRead put last lies.
std::uint8_t* ReadData(std::uint8_t* view, bool with_write = false) {
  return view + (with_write ? kWriteHeaderBytes + 2 : 0) + kReadHeaderBytes;
}

std::uint32_t Word(const std::uint8_t* p) { return GetU32(p); }

std::uint32_t Filled(std::uint8_t byte) { return byte * 0x01010101u; }

// A client that closes its block and opens a new one under the same name (and, when the system
// gives it again, the same atom) is answered in the new block, however its old block was left:
// answered with zeros (so its next request looks exactly like the old block), answered with
// values, or with a request written into it and never sent.
TEST(PeerServerWin32, AClientThatReopensIsAnsweredInItsNewBlock) {
  struct Case {
    const char* what;
    std::uint8_t first_bias;  // the first answer: zeros when 0 (the read is of offset 0)
    bool reopen;
    bool left_unsent;  // a request with a write queued in the old block, never sent
  };
  const Case cases[] = {
      {"values, same block", 0x21, false, false},
      {"zeros, same block", 0, false, false},
      {"values, reopened", 0x21, true, false},
      {"zeros, reopened", 0, true, false},
      {"unsent request with a write, reopened", 0x21, true, true},
  };
  FillingHandler filling;
  const std::string cls = UniqueClass("R");
  ServerThread server(cls, filling.handler());
  ASSERT_TRUE(server.listening()) << server.listen_error();
  const std::string name = "ZerafinTestBlock:R:" + std::to_string(GetCurrentProcessId());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = std::make_unique<Client>(name);
    ASSERT_NE(client->view, nullptr);
    const OsHandle window = client->os.FindPeerWindow(cls.c_str());
    std::uintptr_t reply = 0;
    filling.bias = c.first_bias;
    QueueRead(client->view, 0);
    ASSERT_TRUE(client->Send(window, reply));
    ASSERT_EQ(reply, 1u);
    ASSERT_EQ(Word(ReadData(client->view)), Filled(c.first_bias));
    const std::uint16_t old_atom = client->atom;
    if (c.left_unsent) QueueRead(client->view, 0, true);
    if (c.reopen) {
      client.reset();
      client = std::make_unique<Client>(name);
      // Right after the close the name is free again: nothing kept it alive.
      ASSERT_NE(client->mapping, 0u);
      EXPECT_NE(client->os.LastError(), kErrorAlreadyExists);
      ASSERT_NE(client->view, nullptr);
      if (client->atom != old_atom) std::printf("note: the reopened block got another atom\n");
    }
    // The next request: the same read; only the answer's bias tells the rounds apart.
    filling.bias = 0x42;
    QueueRead(client->view, 0);
    ASSERT_TRUE(client->Send(window, reply));
    EXPECT_EQ(reply, 1u);
    EXPECT_EQ(Word(ReadData(client->view)), Filled(0x42));
  }
}

// A send that gives up while its request waits behind another client's (held unanswered here)
// never reaches the server; its client closes, reopens under the same name at once and sends
// the same read again: the answer lands in the new block, not in the one it gave up.
TEST(PeerServerWin32, AClientWhoseSendGaveUpInTheQueueIsAnsweredInItsNewBlock) {
  constexpr std::uint32_t kHeld = 0x66;
  HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(holding, nullptr);
  std::atomic<std::uint8_t> bias{0x05};
  const std::string cls = UniqueClass("Q");
  ServerThread server(cls, [&](std::uint8_t* block, std::size_t bytes) {
    bool held = false;
    WalkBlock(block, bytes, [&](const BlockRecord& r) {
      if (r.id != kReadId) return;
      if (r.offset == kHeld) held = true;
      std::memset(block + r.data, static_cast<std::uint8_t>(r.offset + bias), r.count);
    });
    if (held) SetEvent(holding);
    return held ? std::nullopt : std::optional<std::uintptr_t>(1);
  });
  ASSERT_TRUE(server.listening()) << server.listen_error();
  const std::string name_b = "ZerafinTestBlock:QB:" + std::to_string(GetCurrentProcessId());
  auto b = std::make_unique<Client>(name_b);
  ASSERT_NE(b->view, nullptr);
  const OsHandle window = b->os.FindPeerWindow(cls.c_str());
  std::uintptr_t reply = 0;
  QueueRead(b->view, 0x20);
  ASSERT_TRUE(b->Send(window, reply));
  ASSERT_EQ(Word(ReadData(b->view)), Filled(0x25));

  Client a("ZerafinTestBlock:QA:" + std::to_string(GetCurrentProcessId()));
  ASSERT_NE(a.view, nullptr);
  std::thread held_client([&] {
    std::uintptr_t held_reply = 0;
    QueueRead(a.view, kHeld);
    a.Send(window, held_reply);
  });
  const bool was_held = WaitForSingleObject(holding, 10000) == WAIT_OBJECT_0;
  EXPECT_TRUE(was_held);
  if (was_held) {
    QueueRead(b->view, 0x20);
    EXPECT_FALSE(b->Send(window, reply, 300));
    b.reset();
    b = std::make_unique<Client>(name_b);
    EXPECT_NE(b->view, nullptr);
    if (b->view != nullptr) {
      bias = 0x42;
      QueueRead(b->view, 0x20);
      EXPECT_TRUE(b->Send(window, reply, 10000));
      EXPECT_EQ(reply, 1u);
      EXPECT_EQ(Word(ReadData(b->view)), Filled(0x62));
    }
  }
  held_client.join();
  CloseHandle(holding);
}

// The server's process stops for longer than a send's time-out (a debugger, a suspended VM): a
// send that gave up meanwhile never arrives, its client reopens under the same name, and its
// next request, sent while the server still stands or once it runs again, is answered in the
// new block.
TEST(PeerServerWin32, AClientWhoseSendGaveUpWhileTheServerStoodIsAnsweredInItsNewBlock) {
  FillingHandler filling;
  const std::string cls = UniqueClass("S");
  ServerThread server(cls, filling.handler());
  ASSERT_TRUE(server.listening()) << server.listen_error();
  const std::string name = "ZerafinTestBlock:S:" + std::to_string(GetCurrentProcessId());
  for (bool sent_while_stopped : {true, false}) {
    SCOPED_TRACE(sent_while_stopped ? "sent while stopped" : "sent once running");
    auto client = std::make_unique<Client>(name);
    ASSERT_NE(client->view, nullptr);
    const OsHandle window = client->os.FindPeerWindow(cls.c_str());
    std::uintptr_t reply = 0;
    filling.bias = 0x05;
    QueueRead(client->view, 0x20);
    ASSERT_TRUE(client->Send(window, reply));
    ASSERT_EQ(Word(ReadData(client->view)), Filled(0x25));

    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE,
                               GetWindowThreadProcessId(reinterpret_cast<HWND>(window), nullptr));
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
    // Whatever fails below, the server's thread runs again (the server could not end otherwise).
    struct Resume {
      HANDLE thread;
      bool done = false;
      void operator()() {
        if (!done) ResumeThread(thread);
        done = true;
      }
      ~Resume() {
        (*this)();
        CloseHandle(thread);
      }
    } resume{thread};
    QueueRead(client->view, 0x20);
    EXPECT_FALSE(client->Send(window, reply));  // the link's own 2 s time-out
    client.reset();
    client = std::make_unique<Client>(name);
    ASSERT_NE(client->view, nullptr);
    filling.bias = 0x42;
    QueueRead(client->view, 0x20);
    bool sent = false;
    std::thread sender;
    if (sent_while_stopped) {
      sender = std::thread([&] { sent = client->Send(window, reply, 10000); });
      Sleep(200);  // the request is in the queue before the thread runs again (or it comes after)
    }
    resume();
    if (sent_while_stopped) {
      sender.join();
    } else {
      Sleep(600);  // the overdue tick comes first
      sent = client->Send(window, reply, 10000);
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(reply, 1u);
    EXPECT_EQ(Word(ReadData(client->view)), Filled(0x62));
  }
}

// Clients of different blocks are each answered in their own, more of them than the server
// keeps views for, taking turns.
TEST(PeerServerWin32, ClientsAreEachAnsweredInTheirOwnBlock) {
  FillingHandler filling;
  const std::string cls = UniqueClass("M");
  ServerThread server(cls, filling.handler());
  ASSERT_TRUE(server.listening()) << server.listen_error();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<Client>("ZerafinTestBlock:M" + std::to_string(i) + ":" +
                                               std::to_string(GetCurrentProcessId())));
    ASSERT_NE(clients.back()->view, nullptr);
  }
  const OsHandle window = clients[0]->os.FindPeerWindow(cls.c_str());
  // Every client's read is of its own offset; a round's bias sets every answer apart.
  const std::vector<int> order = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 9, 1, 8, 2, 7, 0, 1};
  std::vector<std::uint32_t> expected(clients.size(), 0);
  for (std::size_t turn = 0; turn < order.size(); ++turn) {
    const int i = order[turn];
    SCOPED_TRACE(testing::Message() << "turn " << turn << ", client " << i);
    filling.bias = static_cast<std::uint8_t>(turn * 3);
    QueueRead(clients[i]->view, 0x10 * (i + 1));
    std::uintptr_t reply = 0;
    ASSERT_TRUE(clients[i]->Send(window, reply));
    EXPECT_EQ(reply, 1u);
    expected[i] = Filled(static_cast<std::uint8_t>(0x10 * (i + 1) + turn * 3));
    // Its own block has the answer, and every other block still has its own last one.
    for (std::size_t j = 0; j < clients.size(); ++j) {
      EXPECT_EQ(Word(ReadData(clients[j]->view)), expected[j]) << "client " << j;
    }
  }
}

TEST(PeerServerWin32, NeverHandsOnMoreThanTheClientMapped) {
  std::atomic<std::size_t> seen_bytes{0};
  const std::string cls = UniqueClass("B");
  ServerThread server(cls, [&](std::uint8_t*, std::size_t bytes) {
    seen_bytes = bytes;
    return std::optional<std::uintptr_t>(1);
  });
  ASSERT_TRUE(server.listening()) << server.listen_error();
  Client client("ZerafinTestBlock:B:" + std::to_string(GetCurrentProcessId()), 4096);
  ASSERT_NE(client.view, nullptr);
  std::uintptr_t reply = 0;
  ASSERT_TRUE(client.Send(client.os.FindPeerWindow(cls.c_str()), reply));
  EXPECT_EQ(reply, 1u);
  EXPECT_EQ(seen_bytes.load(), 4096u);
}

TEST(PeerServerWin32, AnAtomThatNamesNoMappingGetsZeroWithoutCallingTheHandler) {
  std::atomic<int> calls{0};
  const std::string cls = UniqueClass("C");
  ServerThread server(cls, [&](std::uint8_t*, std::size_t) {
    ++calls;
    return std::optional<std::uintptr_t>(1);
  });
  ASSERT_TRUE(server.listening()) << server.listen_error();
  LinkOs& os = PlatformLinkOs();
  const std::uint16_t atom = os.AddAtom("ZerafinTestBlock:nothing-mapped");
  ASSERT_NE(atom, 0);
  const OsHandle window = os.FindPeerWindow(cls.c_str());
  const std::uint32_t message = os.RegisterMessage("FSASMLIB:IPC");
  for (std::intptr_t wparam : {static_cast<std::intptr_t>(static_cast<std::int16_t>(atom)),
                               std::intptr_t{0}, std::intptr_t{0x1234}}) {
    SCOPED_TRACE(wparam);
    std::uintptr_t reply = 99;
    ASSERT_TRUE(os.SendTimed(window, message, wparam, 0, 2000, &reply));
    EXPECT_EQ(reply, 0u);
  }
  os.DeleteAtom(atom);
  EXPECT_EQ(calls.load(), 0);
}

TEST(PeerServerWin32, AnUnansweredRequestTimesOutAndTheServerLivesOn) {
  std::atomic<int> calls{0};
  const std::string cls = UniqueClass("D");
  ServerThread server(cls, [&](std::uint8_t*, std::size_t) {
    // The first request stays unanswered, later ones are answered.
    return ++calls == 1 ? std::nullopt : std::optional<std::uintptr_t>(1);
  });
  ASSERT_TRUE(server.listening()) << server.listen_error();
  Client client("ZerafinTestBlock:D:" + std::to_string(GetCurrentProcessId()));
  const OsHandle window = client.os.FindPeerWindow(cls.c_str());
  std::uintptr_t reply = 99;
  EXPECT_FALSE(client.Send(window, reply));
  EXPECT_EQ(client.os.LastError(), kErrorTimeout);
  // The server holds the unanswered request a little beyond the client's time-out.
  Sleep(1000);
  EXPECT_TRUE(client.Send(window, reply, 5000));
  EXPECT_EQ(reply, 1u);
  EXPECT_EQ(client.os.LastError(), 0u);
}

// The owner gets control back after a request it left unanswered, so that it can vanish (or
// change its mind) before the client's retries arrive.
TEST(PeerServerWin32, ServingEndsAfterARequestLeftUnanswered) {
  const std::string cls = UniqueClass("F");
  std::promise<bool> listening;
  std::atomic<bool> returned{false};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    auto server = MakePlatformPeerServer();
    std::string error;
    const bool ok = server->Listen(cls, error);
    listening.set_value(ok);
    if (!ok) return;
    const RequestHandler silent = [](std::uint8_t*, std::size_t) {
      return std::optional<std::uintptr_t>();
    };
    server->ServeFor(600000, silent, error);
    returned = true;
    while (!release) Sleep(10);
  });
  ASSERT_TRUE(listening.get_future().get());
  Client client("ZerafinTestBlock:F:" + std::to_string(GetCurrentProcessId()));
  std::uintptr_t reply = 0;
  EXPECT_FALSE(client.Send(client.os.FindPeerWindow(cls.c_str()), reply));
  for (int i = 0; i < 200 && !returned; ++i) Sleep(50);
  EXPECT_TRUE(returned.load());
  if (!returned) {
    // Unblock the owner: its window goes when the thread that made it asks for it.
    PostMessageA(reinterpret_cast<HWND>(client.os.FindPeerWindow(cls.c_str())), WM_CLOSE, 0, 0);
  }
  release = true;
  owner.join();
}

TEST(PeerServerWin32, ARequestTheOwnerDoesNotTakeIsLeftUnanswered) {
  const std::string cls = UniqueClass("G");
  auto server = MakePlatformPeerServer();
  std::string error;
  ASSERT_TRUE(server->Listen(cls, error)) << error;
  // Nobody calls ServeFor: the client's send must fail, not come back with a reply.
  Client client("ZerafinTestBlock:G:" + std::to_string(GetCurrentProcessId()));
  std::uintptr_t reply = 99;
  EXPECT_FALSE(client.Send(client.os.FindPeerWindow(cls.c_str()), reply));
  EXPECT_EQ(client.os.LastError(), kErrorTimeout);
}

TEST(PeerServerWin32, RefusesToStartWhenAWindowOfTheClassExists) {
  const std::string cls = UniqueClass("E");
  const auto answer = [](std::uint8_t*, std::size_t) { return std::optional<std::uintptr_t>(1); };
  ServerThread first(cls, answer);
  ASSERT_TRUE(first.listening()) << first.listen_error();
  {
    ServerThread second(cls, answer);
    EXPECT_FALSE(second.listening());
    EXPECT_NE(second.listen_error().find(cls), std::string::npos) << second.listen_error();
  }
  // The first one still serves.
  Client client("ZerafinTestBlock:E:" + std::to_string(GetCurrentProcessId()));
  std::uintptr_t reply = 0;
  EXPECT_TRUE(client.Send(client.os.FindPeerWindow(cls.c_str()), reply));
  EXPECT_EQ(reply, 1u);
}

TEST(LinkOsWin32, ASecondMappingOfTheSameNameReportsThatItExists) {
  LinkOs& os = PlatformLinkOs();
  const std::string name = "ZerafinTestBlock:twice:" + std::to_string(GetCurrentProcessId());
  const OsHandle first = os.CreateMapping(name.c_str(), kBlock);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(os.LastError(), 0u);
  const OsHandle second = os.CreateMapping(name.c_str(), kBlock);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(os.LastError(), kErrorAlreadyExists);
  // Both handles name one block.
  std::uint8_t* a = os.MapView(first);
  std::uint8_t* b = os.MapView(second);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a[100] = 0x42;
  EXPECT_EQ(b[100], 0x42);
  os.UnmapView(a);
  os.UnmapView(b);
  os.CloseMapping(second);
  os.CloseMapping(first);
}

TEST(LinkOsWin32, ASendToAWindowThatIsGoneFailsWithInvalidHandle) {
  LinkOs& os = PlatformLinkOs();
  HWND window = CreateWindowExA(0, "STATIC", "gone", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  DestroyWindow(window);
  std::uintptr_t reply = 0;
  EXPECT_FALSE(os.SendTimed(reinterpret_cast<OsHandle>(window), os.RegisterMessage("FSASMLIB:IPC"),
                            0, 0, 2000, &reply));
  EXPECT_EQ(os.LastError(), kErrorInvalidWindowHandle);
}

}  // namespace
