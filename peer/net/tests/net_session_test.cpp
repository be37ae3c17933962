// The cockpit client's session against a scripted server: the login and its key rules, the
// seals both ways, what a stream in pieces and a misbehaving server do, freshness.
#include "peer/net/net_session.h"
#include "peer/net/tests/scripted_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace net {
namespace {

Key KeyOf(std::uint8_t fill) {
  Key k;
  std::memset(k.bytes, fill, sizeof k.bytes);
  return k;
}

// Counts calls instead of setting flags, so a test can tell one notification from two. Chunks pile
// up over all updates; the time arguments are not recorded.
struct Sink final : ClientSink {
  int connected = 0, disconnected = 0, heartbeats = 0;
  std::uint16_t code = 0;
  std::vector<Chunk> chunks;
  void Connected(std::uint16_t simulator_code) override {
    ++connected;
    code = simulator_code;
  }
  void Update(const std::vector<Chunk>& c, double) override {
    chunks.insert(chunks.end(), c.begin(), c.end());
  }
  void Heartbeat(double) override { ++heartbeats; }
  void Disconnected() override { ++disconnected; }
};

using Server = ScriptedServer;

// One client session joined to a scripted server with no socket: tests carry the bytes across with
// Give and Sent and move `now` themselves. `sink` stands before `session`, which gets a reference
// to it, and `on_note` holds `this`, so a Fixture must stay where it was made.
struct Fixture {
  Sink sink;
  Server server;
  ClientSession session;
  std::vector<std::string> notes;
  double now = 100.0;

  explicit Fixture(std::optional<Key> client_key = std::nullopt,
                   std::optional<Key> server_key = std::nullopt)
      : session(SessionConfig{60, client_key, "pc:4711"}, sink) {
    server.key = server_key;
    session.on_note = [this](const std::string& line) { notes.push_back(line); };
    // Subscribed before the login has begun; the ranges go out only after the welcome, as the
    // first test checks.
    session.Subscribe({Range{0x0350, 2}});
    session.Begin();
  }
  bool Give(const std::vector<std::uint8_t>& bytes) {
    return session.Receive(bytes.data(), bytes.size(), now);
  }
  // Draining has a side effect the tests rely on: when the server reads the login, it takes the
  // client's challenge and makes both session keys. Call this before server.Welcome, Update or
  // Sealed; the last two use the sealer created there.
  std::vector<Frame> Sent() { return server.Read(session.TakeOutgoing()); }
  // Hello and login; the welcome is the test's.
  void LogIn(std::uint8_t flags) {
    ASSERT_TRUE(Give(server.Hello(flags)));
    const std::vector<Frame> login = Sent();
    ASSERT_EQ(login.size(), 1u);
    ASSERT_EQ(login[0].type, FrameType::kLogin);
  }
  // The reason of the bye the client sent.
  std::string Bye() {
    // Takes everything outgoing, so a second call finds no bye.
    for (const Frame& f : Sent()) {
      std::string reason, error;
      if (f.type == FrameType::kBye && ParseBye(f, reason, error)) return reason;
    }
    return "(no bye)";
  }
};

TEST(ClientSession, LogsInWithTheKeyAndBothSidesSeal) {
  const Key key = KeyOf(7);
  Fixture t(key, key);
  t.LogIn(kFlagKeyRequired | kFlagWritesAllowed);
  EXPECT_TRUE(CheckProof(key, Role::kClient, t.server.challenges, t.server.login.proof));
  EXPECT_EQ(t.server.login.rate_hz, 60);
  EXPECT_TRUE(t.session.WritesApplied());
  EXPECT_FALSE(t.session.Write(Chunk{Range{0x0350, 1}, {1}}));  // not before the welcome

  ASSERT_TRUE(t.Give(t.server.Welcome(key)));
  EXPECT_EQ(t.sink.connected, 1);
  EXPECT_EQ(t.sink.code, 0x1234);
  EXPECT_TRUE(t.session.Welcomed());
  std::vector<Frame> sent = t.Sent();  // opened with the session's key, in order
  ASSERT_EQ(sent.size(), 1u);
  std::vector<Range> ranges;
  std::string error;
  ASSERT_TRUE(ParseSubscribe(sent[0], ranges, error)) << error;
  EXPECT_EQ(ranges, (std::vector<Range>{{0x0350, 2}}));

  // A stream cut anywhere reads the same.
  const std::vector<std::uint8_t> update = t.server.Update(0x0350, 0x42, 5000);
  for (std::uint8_t b : update) ASSERT_TRUE(t.Give({b}));
  ASSERT_EQ(t.sink.chunks.size(), 1u);
  EXPECT_EQ(t.sink.chunks[0].range, (Range{0x0350, 1}));
  EXPECT_EQ(t.sink.chunks[0].bytes, std::vector<std::uint8_t>{0x42});

  t.session.Subscribe({Range{0x0350, 4}});
  ASSERT_TRUE(t.session.Write(Chunk{Range{0x0350, 1}, {9}}));
  t.session.Ping();
  sent = t.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].type, FrameType::kWrite);
  EXPECT_EQ(sent[2].type, FrameType::kPing);
  // Lost() is true here because the session was welcomed, and the sink hears Disconnected once.
  // Sessions that end before a welcome expect false and no call.
  EXPECT_TRUE(t.session.Lost());
  EXPECT_EQ(t.sink.disconnected, 1);
}

TEST(ClientSession, KeyRulesAndAWrongServer) {
  const Key key = KeyOf(7), other = KeyOf(8);
  // `Key{}` in the last case is a value, not nullopt: a welcome is sent, with a proof made from a
  // default key.
  struct Case {
    const char* what;
    std::optional<Key> client;
    std::uint8_t flags;
    std::optional<Key> welcome_proves;  // nullopt: no welcome
    const char* says;
    ClientSession::KeyTrouble trouble;
  } cases[] = {
      {"no key, asked for one", std::nullopt, kFlagKeyRequired, std::nullopt,
       "the server asks for a key: start with --key-file", ClientSession::KeyTrouble::kNeeded},
      {"a key, not asked", key, 0, std::nullopt,
       "the server does not ask for the key, so it cannot prove that it holds it", ClientSession::KeyTrouble::kRefused},
      {"a server proving another key", key, kFlagKeyRequired, other,
       "the server did not prove that it holds the key", ClientSession::KeyTrouble::kRefused},
      {"a server proving nothing", key, kFlagKeyRequired, Key{},
       "the server did not prove that it holds the key", ClientSession::KeyTrouble::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture t(c.client, key);
    bool ok = t.Give(t.server.Hello(c.flags));
    if (c.welcome_proves) {
      ASSERT_TRUE(ok);
      // The server has to read the login first: without the client's challenge its proof would be
      // wrong for another reason than the key under test.
      t.Sent();
      ok = t.Give(t.server.Welcome(c.welcome_proves));
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(t.session.Ended());
    EXPECT_NE(t.session.EndReason().find(c.says), std::string::npos) << t.session.EndReason();
    EXPECT_EQ(t.Bye(), t.session.EndReason());
    EXPECT_EQ(t.session.Trouble(), c.trouble);
    EXPECT_EQ(t.sink.connected, 0);
    EXPECT_FALSE(t.session.Lost());
    EXPECT_EQ(t.sink.disconnected, 0);
  }
}

TEST(ClientSession, TheServersByeAndFaultsEndIt) {
  // The server refuses the key: no bye back, and the page asks for another key.
  {
    // The bye goes unsealed, since seals start after the welcome. LogIn has drained the login, so
    // HasOutgoing would show any bye sent in return.
    Fixture t(KeyOf(8), KeyOf(7));
    t.LogIn(kFlagKeyRequired);
    std::vector<std::uint8_t> bye;
    AppendBye("key refused", bye);
    EXPECT_FALSE(t.Give(bye));
    EXPECT_EQ(t.session.EndReason(), "it said: key refused");
    EXPECT_EQ(t.session.Trouble(), ClientSession::KeyTrouble::kRefused);
    EXPECT_FALSE(t.session.HasOutgoing());
  }
  std::vector<std::uint8_t> area(kAreaEnd, 0);
  // The overlong frame is only a header: a length of 0x1000 = 4096 and type 3, with no body behind
  // it.
  struct Case {
    const char* what;
    bool welcomed;
    // A builder rather than bytes: it runs after the handshake, when the server's sealer exists.
    std::function<std::vector<std::uint8_t>(Server&)> frames;
    const char* says;
  } cases[] = {
      {"an update before the welcome", false,
       [&](Server&) {
         std::vector<std::uint8_t> out;
         AppendUpdate({Range{0, 1}}, area.data(), out);
         return out;
       },
       "expected a welcome frame"},
      {"a frame longer than the handshake's before the welcome", false,
       [](Server&) { return std::vector<std::uint8_t>{0x00, 0x10, 0x00, 0x00, 3}; }, "outside"},
      {"an update without its seal", true,
       [&](Server&) {
         std::vector<std::uint8_t> out;
         AppendUpdate({Range{0, 1}}, area.data(), out);
         return out;
       },
       "a frame without its MAC"},
      {"an update changed on the way", true,
       [](Server& s) {
         std::vector<std::uint8_t> u = s.Update(0x0350, 1, 0);
         // Flips one bit behind the header after sealing, so the length and type still read well
         // and the MAC is what fails.
         u[kHeaderBytes + 8] ^= 1;
         return u;
       },
       "a frame with a wrong MAC"},
      {"a frame replayed", true,
       [](Server& s) {
         std::vector<std::uint8_t> u = s.Update(0x0350, 1, 0);
         // A vector must not insert a range of itself, hence the copy. Both halves carry number 0:
         // the first is accepted, the second arrives when 1 is due.
         const std::vector<std::uint8_t> first = u;
         u.insert(u.end(), first.begin(), first.end());
         return u;
       },
       "frame 0 where frame 1 was due"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No key on either side: frames are still sealed, with session keys made from `Key{}` and the
    // challenges, so the MAC cases work without one.
    Fixture t;
    t.LogIn(0);
    if (c.welcomed) {
      ASSERT_TRUE(t.Give(t.server.Welcome(std::nullopt)));
      t.Sent();
    }
    EXPECT_FALSE(t.Give(c.frames(t.server)));
    const std::size_t chunks = t.sink.chunks.size();  // a replay's first copy was sound
    EXPECT_LE(chunks, 1u);
    EXPECT_NE(t.session.EndReason().find(c.says), std::string::npos) << t.session.EndReason();
    EXPECT_EQ(t.Bye(), t.session.EndReason());
    EXPECT_FALSE(t.Give(t.server.Update(0, 1, 0)));  // nothing more is read
    EXPECT_EQ(t.sink.chunks.size(), chunks);
    EXPECT_EQ(t.session.Lost(), c.welcomed);
    EXPECT_EQ(t.sink.disconnected, c.welcomed ? 1 : 0);
  }
}

// Nothing has come by 100.05, so there is no note; the update stamped 1000 arrives then. Twenty
// ticks reach 102.05, well past the second, yet add one note. The heartbeat stamped 3050 arrives
// 2000 ms after the update with a stamp 2050 ms later, so it is not late, and it makes the session
// fresh without bringing values.
TEST(ClientSession, SaysOnceWhenValuesStopAndComeBack) {
  Fixture t;
  t.LogIn(0);
  ASSERT_TRUE(t.Give(t.server.Welcome(std::nullopt)));
  t.session.Tick(t.now += 0.05);  // the first update is on its way: no line yet
  EXPECT_FALSE(t.session.Fresh());
  ASSERT_TRUE(t.Give(t.server.Update(0x0350, 1, 1000)));
  t.session.Tick(t.now);
  EXPECT_TRUE(t.session.Fresh());
  for (int i = 0; i < 20; ++i) t.session.Tick(t.now += 0.1);
  EXPECT_FALSE(t.session.Fresh());
  std::vector<std::uint8_t> hb;
  AppendHeartbeat(1000 + 2050, hb);
  ASSERT_TRUE(t.Give(t.server.Sealed(hb)));
  t.session.Tick(t.now);
  EXPECT_TRUE(t.session.Fresh());
  EXPECT_EQ(t.sink.heartbeats, 1);
  ASSERT_EQ(t.notes.size(), 3u);
  EXPECT_EQ(t.notes[0], "connected to the server pc:4711");
  EXPECT_EQ(t.notes[1], "nothing fresh from the server pc:4711 for a second: the displays show no data");
  EXPECT_EQ(t.notes[2], "fresh values from the server pc:4711 again");
}

// Lateness is arrival minus stamp, less the smallest such difference so far. In seconds the
// differences are 49.0, 49.0, 49.25, 48.875 and 49.125: the third is 0.25 over 49.0, the fourth
// becomes the new least, and the fifth is 0.25 over 48.875. The two clocks need not agree, as only
// changes in the difference count.
TEST(Lateness, AFrameHeldUpCountsAsOld) {
  Lateness late;
  EXPECT_DOUBLE_EQ(late.Late(1000, 50.0), 0.0);     // the first sets the clocks' offset
  EXPECT_DOUBLE_EQ(late.Late(1125, 50.125), 0.0);   // straight through
  EXPECT_DOUBLE_EQ(late.Late(1250, 50.5), 0.25);    // held up 250 ms
  EXPECT_DOUBLE_EQ(late.Late(1500, 50.375), 0.0);   // quicker than any before: the new least
  EXPECT_DOUBLE_EQ(late.Late(1625, 50.75), 0.25);
}

}  // namespace
}  // namespace net
