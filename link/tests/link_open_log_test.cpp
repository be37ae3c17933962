/*
 * Checks which link failures reach the log and in what words. The tests collect or count the lines
 * that LinkOpenLog hands to its callback, while a fake backend supplies the reason for finding no
 * peer. Nothing is opened: the paths are only text inside those reasons.
 */
#include "link/link_open_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer/testing/fake_peer_link_os.h"

namespace {

// A backend that can say why it found no peer.
struct TellingOs : FakePeerLinkOs {
  std::string why;
  std::string PeerFailureReason() override { return why; }
};

// Makes 103 failure reports that hold three different reasons, so three lines are expected before
// Opened.
TEST(LinkOpenLog, EachReasonOnceUntilTheLinkOpens) {
  std::vector<std::string> lines;
  LinkOpenLog log([&](const std::string& line) { lines.push_back(line); });
  TellingOs os;
  os.why = "no peer found: nothing serves the link in /run/user/7/zerafin";
  for (int second = 0; second < 100; ++second) log.OpenFailed(kLinkNoPeer, os);  // an outage
  os.why = "the peer on /run/user/7/zerafin/UIPCMAIN runs as user 0, not as this user (7)";
  log.OpenFailed(kLinkNoPeer, os);
  // os.why still holds the text about user 0, so lines[2] shows that this result does not take the
  // backend's words.
  log.OpenFailed(kLinkWrongVersion, os);  // not about finding the peer: the link's own words
  os.why = "no peer found: nothing serves the link in /run/user/7/zerafin";
  log.OpenFailed(kLinkNoPeer, os);  // said already
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "simulator link not open: no peer found: nothing serves the link in "
                      "/run/user/7/zerafin");
  EXPECT_EQ(lines[1], "simulator link not open: the peer on /run/user/7/zerafin/UIPCMAIN runs as "
                      "user 0, not as this user (7)");
  EXPECT_EQ(lines[2], std::string("simulator link not open: ") +
                          ResultMessages[kLinkWrongVersion]);

  // Opened forgets what was said, so a reason already logged gives a fourth line.
  log.Opened();  // the next outage is news again
  log.OpenFailed(kLinkNoPeer, os);
  EXPECT_EQ(lines.size(), 4u);

  log.Lost(kLinkTimedOut);  // an open link's peer went: said every time, with the cause
  log.Lost(kLinkTimedOut);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], std::string("simulator link lost: ") + ResultMessages[kLinkTimedOut]);
}

TEST(LinkOpenLog, ABackendWithNoWordsGivesTheResultMessage) {
  FakePeerLinkOs os;
  EXPECT_EQ(LinkOpenFailureReason(kLinkNoPeer, os), ResultMessages[kLinkNoPeer]);
  // 99 has no message of its own, so the number itself is reported.
  EXPECT_EQ(LinkOpenFailureReason(99, os), "result 99");
}

TEST(LinkOpenLog, ReasonsThatNeverRepeatStopAtTheCap) {
  int lines = 0;
  LinkOpenLog log([&](const std::string&) { ++lines; });
  // Each text is new, so only the cap, not the check for repeats, can hold lines back.
  for (int i = 0; i < 1000; ++i) log.Report("reason " + std::to_string(i));
  EXPECT_EQ(lines, static_cast<int>(LinkOpenLog::kMaxReasons));
}

}  // namespace
