#include "link/link_session.h"

#include <gtest/gtest.h>

#include "peer/testing/fake_peer_link_os.h"

namespace {

class SessionTest : public ::testing::Test {
 protected:
  bool Read(std::uint32_t offset, std::uint32_t& value) {
    LinkResult r;
    return link.LinkRead(offset, 4, &value, r) && link.LinkProcess(r);
  }
  // One pass of a panel: its reads, one exchange each; how many succeeded.
  int Pass(int reads = 7) {
    session.BeginPass();
    int good = 0;
    std::uint32_t v = 0;
    for (int i = 0; i < reads; ++i) good += Read(0x0580, v);
    return good;
  }

  FakePeerLinkOs os;
  SimLink link{os};
  LinkSession session{link};
};

TEST_F(SessionTest, PeerStartedLateIsOpenedAboutOnceASecond) {
  os.has_uipc = false;
  os.now_ms = 5000;
  EXPECT_FALSE(session.Start());
  EXPECT_EQ(session.LastOpenResult(), kLinkNoPeer);
  EXPECT_FALSE(session.PassHasData());
  // Passes within the second after the attempt do not try again, and read nothing.
  for (std::uint64_t t : {1u, 500u, 999u}) {
    SCOPED_TRACE(t);
    os.now_ms = 5000 + t;
    EXPECT_EQ(Pass(), 0);
  }
  EXPECT_EQ(session.OpenAttempts(), 1);
  EXPECT_EQ(os.sends, 0);
  os.now_ms = 6000;
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(session.OpenAttempts(), 2);

  os.has_uipc = true;
  os.now_ms = 6999;
  EXPECT_EQ(Pass(), 0);
  os.now_ms = 7000;
  EXPECT_EQ(Pass(), 7);
  EXPECT_TRUE(session.PassHasData());
  EXPECT_EQ(session.OpenAttempts(), 3);
}

TEST_F(SessionTest, LostPeerFailsTheRestOfThePassAtOnceAndIsReopened) {
  // Gone (the window no longer exists) and hung (the send waited out its time-out).
  struct Case {
    const char* name;
    std::uint32_t error;
    bool window_stays;
  };
  for (const Case& c : {Case{"gone", kErrorInvalidWindowHandle, false},
                        Case{"hung, time-out as error", kErrorTimeout, true},
                        Case{"hung, time-out without error", 0, true}}) {
    SCOPED_TRACE(c.name);
    os.has_uipc = true;
    os.failing_sends = 0;
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(Pass(), 7);
    os.sends = 0;
    os.pauses_ms.clear();
    os.failing_sends = 1000;
    os.send_error = c.error;
    os.has_uipc = c.window_stays;

    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(os.sends, 1) << "one send, no retries, no exchange for the rest of the pass";
    EXPECT_TRUE(os.pauses_ms.empty());
    EXPECT_FALSE(session.Up());
    EXPECT_FALSE(session.PassHasData());
    EXPECT_EQ(os.live_views, 0) << "the link was closed";

    // The peer is back: within the second nothing is tried, then the link opens again.
    os.failing_sends = 0;
    os.has_uipc = true;
    os.now_ms += 999;
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(os.sends, 1);
    os.now_ms += 1;
    EXPECT_EQ(Pass(), 7);
    link.LinkClose();
  }
}

TEST_F(SessionTest, BadRequestRepliesKeepTheLinkOpen) {
  ASSERT_TRUE(session.Start());
  os.sends = 0;
  os.reply_value = 0;  // the peer answers, but not with 1
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(os.sends, 7) << "every read still exchanged";
  EXPECT_TRUE(session.Up());
  EXPECT_FALSE(session.PassHasData());
  os.reply_value = 1;
  EXPECT_EQ(Pass(), 7);
  EXPECT_TRUE(session.PassHasData());
  EXPECT_EQ(session.PeerLosses(), 0);
}

TEST_F(SessionTest, OtherSendErrorsAreRetriedAsThePlainLinkDoes) {
  ASSERT_TRUE(session.Start());
  os.sends = 0;
  os.failing_sends = 10;
  os.send_error = 5;  // access denied: the window is there, the next send may pass
  std::uint32_t v = 0;
  os.area.SetU32(0x0580, 77);
  EXPECT_TRUE(Read(0x0580, v));
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(os.sends, 11);
  // With the window gone the retries stop.
  os.failing_sends = 10;
  os.has_uipc = false;
  os.sends = 0;
  EXPECT_FALSE(Read(0x0580, v));
  EXPECT_EQ(os.sends, 1);
  EXPECT_FALSE(session.Up());
}

TEST(SessionWire, HealthyPeerSeesTheSameExchangesAsWithoutASession) {
  const auto run = [](bool with_session) {
    FakePeerLinkOs os;
    SimLink link{os};
    std::optional<LinkSession> session;
    LinkResult r;
    if (with_session) {
      session.emplace(link);
      EXPECT_TRUE(session->Start());
    } else {
      link.LinkReset();
      EXPECT_TRUE(link.LinkOpen(0, r));
    }
    std::uint8_t b;
    for (int pass = 0; pass < 3; ++pass) {
      if (session) session->BeginPass();
      for (std::uint32_t offset : {0x0351u, 0x0350u, 0x311Fu}) {
        EXPECT_TRUE(link.LinkRead(offset, 1, &b, r) && link.LinkProcess(r));
      }
      os.now_ms += 400;
    }
    return std::make_pair(os.sends, os.read_offsets);
  };
  EXPECT_EQ(run(true), run(false));
}

TEST(SessionLifetime, DetachesFromTheLink) {
  FakePeerLinkOs os;
  SimLink link{os};
  {
    LinkSession session{link};
    ASSERT_TRUE(session.Start());
  }
  // Without the session the link keeps the plain rules: every send retried.
  os.failing_sends = 1000;
  os.send_error = kErrorTimeout;
  std::uint8_t b;
  LinkResult r;
  ASSERT_TRUE(link.LinkRead(0x0351, 1, &b, r));
  EXPECT_FALSE(link.LinkProcess(r));
  EXPECT_EQ(r, kLinkSendFailed);
  EXPECT_EQ(os.sends, 1 + 11);
  EXPECT_TRUE(link.IsOpen());
}

}  // namespace
