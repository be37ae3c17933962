// A display's network in a page, against a scripted server over a fake page socket: the
// display's link reads the page's copy (through the link's own fake OS, as the page's link
// services do), the status the page shows, the key the page keeps, its time-outs and writes.
#include "peer/net/net_page.h"

#include <gtest/gtest.h>

#include <chrono>

#include "link/sim_link.h"
#include "link/sim_value.h"
#include "link/testing/fake_link_os.h"
#include "peer/net/tests/scripted_server.h"

namespace net {
namespace {

double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct FakePageSocket final : PageSocket {
  bool open = false;
  bool closed_since = false;  // Take says so once
  bool held = false;          // closed until the key changes
  int closes = 0;
  std::vector<std::uint8_t> incoming, sent;
  std::optional<std::string> key;
  std::vector<PageStatus> statuses;
  std::vector<std::string> lines;
  int updates = 0, writes_sent = 0, writes_refused = 0;

  bool Take(std::vector<std::uint8_t>& bytes) override {
    if (closed_since) {
      closed_since = false;
      return false;
    }
    bytes.swap(incoming);
    incoming.clear();
    return true;
  }
  bool IsOpen() override { return open; }
  void Send(const std::vector<std::uint8_t>& bytes) override {
    EXPECT_TRUE(open);
    sent.insert(sent.end(), bytes.begin(), bytes.end());
  }
  void Close(bool until_key) override {
    ++closes;
    held = until_key;
    open = false;
    closed_since = true;
  }
  std::optional<std::string> KeyText() override { return key; }
  std::string ServerName() override { return "ws://pc:8080/net"; }
  void ShowStatus(PageStatus status) override { statuses.push_back(status); }
  void Updated() override { ++updates; }
  void Wrote(bool s) override { ++(s ? writes_sent : writes_refused); }
  void Say(const std::string& line) override { lines.push_back(line); }
};

constexpr std::uint32_t kAirspeed = 0x02BC;

struct Page {
  FakePageSocket socket;
  PageClient client{socket, {Range{kAirspeed, 4}}};
  ScriptedServer server;
  FakeLinkOs os;
  SimLink link{os};
  double now = SteadyNow();

  Page() {
    os.process = [this](std::uint8_t* block, std::size_t bytes) {
      return client.Handle(block, bytes, now).value_or(0);
    };
  }
  PageStatus Status() const { return socket.statuses.empty() ? PageStatus::kConnecting : socket.statuses.back(); }
  std::vector<Frame> Sent() {
    std::vector<std::uint8_t> bytes;
    bytes.swap(socket.sent);
    return server.Read(bytes);
  }
  void Give(const std::vector<std::uint8_t>& bytes) {
    socket.incoming.insert(socket.incoming.end(), bytes.begin(), bytes.end());
    client.Poll(now);
  }
  // A socket opens, the server says hello; the login is read back.
  void Open(std::uint8_t flags) {
    socket.open = true;
    client.Poll(now);
    Give(server.Hello(flags));
  }
  // ...and the welcome, and a first update of the airspeed.
  void LogIn(std::uint8_t flags, std::uint8_t airspeed = 0x40) {
    Open(flags);
    Sent();
    Give(server.Welcome(server.key));
    Sent();
    Give(server.Update(kAirspeed, airspeed, 1000, 4));
  }
  std::optional<std::uint32_t> Airspeed() {
    LinkResult result = kLinkOkay;
    if (!link.IsOpen() && !link.LinkOpen(0, result)) return std::nullopt;
    std::uint32_t value = 0;
    if (!ReadSimValue(link, kAirspeed, 4, &value)) return std::nullopt;
    return value;
  }
};

TEST(PageClient, TheDisplayReadsTheCopyWhileItIsLive) {
  Page p;
  p.client.Poll(p.now);
  EXPECT_EQ(p.Status(), PageStatus::kConnecting);
  EXPECT_FALSE(p.Airspeed());  // no socket: no data, at once
  p.LogIn(0);
  EXPECT_EQ(p.Status(), PageStatus::kLive);
  EXPECT_EQ(p.socket.updates, 1);
  EXPECT_EQ(p.Airspeed(), 0x40u);

  // A quiet second: a ping goes out; three silent seconds: the socket closes, no data.
  p.client.Poll(p.now += 1.1);
  const std::vector<Frame> ping = p.Sent();
  ASSERT_EQ(ping.size(), 1u);
  EXPECT_EQ(ping[0].type, FrameType::kPing);
  EXPECT_EQ(p.Status(), PageStatus::kNoData);  // nothing fresh for a second
  EXPECT_FALSE(p.Airspeed());
  p.client.Poll(p.now += 2.0);
  EXPECT_EQ(p.socket.closes, 1);
  EXPECT_FALSE(p.socket.held);  // a new socket in a second
  EXPECT_EQ(p.Status(), PageStatus::kConnecting);
  EXPECT_EQ(p.socket.lines.back(),
            "lost the server ws://pc:8080/net: silent for 3 s; connecting again every second");

  // The next socket's session: data again.
  p.server = ScriptedServer();
  p.LogIn(0, 0x41);
  EXPECT_EQ(p.Status(), PageStatus::kLive);
  EXPECT_EQ(p.Airspeed(), 0x41u);

  // The server goes away: no data at once.
  p.socket.open = false;
  p.socket.closed_since = true;
  p.client.Poll(p.now);
  EXPECT_EQ(p.Status(), PageStatus::kConnecting);
  EXPECT_FALSE(p.Airspeed());
}

TEST(PageClient, TheKeyThePageKeeps) {
  const std::string text = "correct horse battery staple\n";
  Key key;
  std::string error;
  ASSERT_TRUE(KeyOfText(text, key, error)) << error;

  Page p;
  p.server.key = key;
  p.Open(kFlagKeyRequired);  // and no key in the page
  EXPECT_EQ(p.Status(), PageStatus::kKeyNeeded);
  EXPECT_TRUE(p.socket.held);
  EXPECT_EQ(p.socket.lines.back(),
            "the server ws://pc:8080/net refused this page: the server asks for a key: type it into the page");

  p.socket.key = "wrong horse battery staple";
  p.server = ScriptedServer();
  p.server.key = key;
  p.Open(kFlagKeyRequired);
  EXPECT_EQ(p.Status(), PageStatus::kConnecting);
  p.Sent();
  std::vector<std::uint8_t> bye;
  AppendBye("key refused", bye);
  p.Give(bye);
  EXPECT_EQ(p.Status(), PageStatus::kKeyRefused);
  EXPECT_TRUE(p.socket.held);

  p.socket.key = "short";
  p.socket.open = true;
  p.client.Poll(p.now);
  EXPECT_EQ(p.Status(), PageStatus::kKeyRefused);
  EXPECT_EQ(p.socket.lines.back(), "the key kept by this browser cannot be used: the key is shorter than 16 bytes");

  p.socket.key = text;
  p.server = ScriptedServer();
  p.server.key = key;
  p.LogIn(kFlagKeyRequired);
  EXPECT_TRUE(CheckProof(key, Role::kClient, p.server.challenges, p.server.login.proof));
  EXPECT_EQ(p.Status(), PageStatus::kLive);
  EXPECT_EQ(p.Airspeed(), 0x40u);
  for (const std::string& line : p.socket.lines) EXPECT_EQ(line.find("horse"), std::string::npos) << line;
}

TEST(PageClient, WritesGoOutOnlyToAServerThatAppliesThem) {
  for (const bool applies : {false, true}) {
    SCOPED_TRACE(applies ? "applies writes" : "applies none");
    Page p;
    p.LogIn(applies ? kFlagWritesAllowed : 0);
    ASSERT_EQ(p.Airspeed(), 0x40u);
    LinkResult result = kLinkOkay;
    const std::uint32_t value = 0x1234;
    ASSERT_TRUE(p.link.LinkWrite(kAirspeed, 4, &value, result));
    p.link.LinkProcess(result);
    EXPECT_EQ(p.socket.writes_sent, applies ? 1 : 0);
    EXPECT_EQ(p.socket.writes_refused, applies ? 0 : 1);
    int writes = 0;
    for (const Frame& f : p.Sent()) writes += f.type == FrameType::kWrite;
    EXPECT_EQ(writes, applies ? 1 : 0);
    EXPECT_EQ(p.Airspeed(), 0x40u);  // the copy keeps the server's bytes until its next update
  }
}

TEST(PageClient, TheLinksHandshakeWaitsForTheLoginOnAnOpenSocket) {
  Page p;
  p.Open(0);  // the login is out; the welcome comes while the link's handshake pauses
  p.Sent();
  int sends = 0;
  p.os.on_send = [&](int) {
    if (++sends == 2) {
      p.socket.incoming = p.server.Welcome(std::nullopt);
      const std::vector<std::uint8_t> update = p.server.Update(kAirspeed, 0x40, 1000, 4);
      p.socket.incoming.insert(p.socket.incoming.end(), update.begin(), update.end());
    }
    return true;
  };
  EXPECT_EQ(p.Airspeed(), 0x40u);
  EXPECT_GE(p.os.pauses_ms.size(), 1u);  // the link's own pause between its passes

  // No socket: the handshake is refused at once, without a pause.
  Page down;
  EXPECT_FALSE(down.Airspeed());
  EXPECT_TRUE(down.os.pauses_ms.empty());
}

}  // namespace
}  // namespace net
