// The Windows peer server's views of its clients' blocks, through an in-memory mapper and a
// clock the tests move (the same cases run end to end under Wine in tests/link_win).
#include "link/stand_in/recent_views.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/request_block.h"

namespace {

// Mappings as the system keeps them: a name names the block its client made last; a view keeps
// its block after the client has closed it, and the name is free again.
class FakeMapper : public BlockMapper {
 public:
  std::uint8_t* Create(const std::string& name, std::size_t bytes = kBlockBytes) {
    blocks_.push_back(std::make_unique<std::vector<std::uint8_t>>(bytes, 0));
    named_[name] = blocks_.back().get();
    return blocks_.back()->data();
  }
  void CloseName(const std::string& name) { named_.erase(name); }

  View Open(const std::string& name) override {
    ++opens;
    auto it = named_.find(name);
    if (it == named_.end()) return {};
    open_views.insert(it->second->data());
    return {it->second->data(), unknown_region ? 0 : it->second->size()};
  }
  void Close(std::uint8_t* view) override {
    auto it = open_views.find(view);
    ASSERT_NE(it, open_views.end()) << "a view closed twice, or never opened";
    open_views.erase(it);
  }

  int opens = 0;
  std::multiset<std::uint8_t*> open_views;
  bool unknown_region = false;

 private:
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blocks_;
  std::map<std::string, std::vector<std::uint8_t>*> named_;
};

enum class Left { kNothing, kReads, kWrite, kBadRecord };

// A request as the link writes it: one read of 4 bytes, its data zero; or a write before it; or
// a record the walker refuses.
void Queue(std::uint8_t* block, Left what = Left::kReads) {
  std::uint8_t* p = block;
  if (what == Left::kWrite) {
    p = PutWriteHeader(p, 0x0BC8, 2);
    p[0] = 1;
    p[1] = 0;
    p += 2;
  }
  if (what == Left::kBadRecord) {
    PutU32(p, 7);  // no such record
    return;
  }
  std::uint8_t* data = PutReadHeader(p, 0x20, 4, 0x00401000);
  std::memset(data, 0, 4);
  PutU32(data + 4, kEndId);
}

struct Client {
  std::uint16_t atom;
  std::string name;
  std::uint8_t* block = nullptr;
};

class RecentViewsTest : public ::testing::Test {
 protected:
  Client Open(std::uint16_t atom, const std::string& name) {
    return {atom, name, mapper.Create(name)};
  }
  void Reopen(Client& client) {
    mapper.CloseName(client.name);
    client.block = mapper.Create(client.name);
  }
  // The client sends its request at `now`; the server answers in the block it finds (filling the
  // read's data) after `took` ms. Which block answered (nullptr: none).
  std::uint8_t* Exchange(Client& client, std::uint64_t took = 1) {
    Queue(client.block);
    ViewCache::Entry* entry = views.Arrived(client.atom, client.name.c_str(), now);
    std::uint8_t* answered_in = nullptr;
    if (entry != nullptr) {
      answered_in = entry->view;
      std::memset(entry->view + kReadHeaderBytes, 0x5A, 4);
      views.Answered(*entry);
    }
    views.Finished(now, now + took);
    now += took;
    return answered_in;
  }

  FakeMapper mapper;
  std::uint64_t now = 1000;
  RecentViews views{mapper, now};
};

TEST_F(RecentViewsTest, AClientIsAnsweredAgainInTheViewKeptOfItsBlock) {
  Client a = Open(0xC001, "block:A");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Exchange(a), a.block);
    now += 20;
  }
  EXPECT_EQ(mapper.opens, 1);
  EXPECT_EQ(mapper.open_views.size(), 1u);
}

// A client that closes its block and opens a new one under the same name and atom is answered in
// the new block, whatever it left in the old one and whatever the server went through meanwhile.
// Each case is the one the rule it names is there for.
TEST_F(RecentViewsTest, AClientThatReopensIsAnsweredInItsNewBlock) {
  enum class Meanwhile { kNothing, kHeldAnother, kStoodThenRequest, kStoodThenTick };
  const struct {
    const char* what;
    Left left;
    Meanwhile meanwhile;
  } cases[] = {
      {"the old block as the answer left it", Left::kNothing, Meanwhile::kNothing},
      {"a write left in the old block", Left::kWrite, Meanwhile::kNothing},
      {"a record no walk gets past left in the old block", Left::kBadRecord, Meanwhile::kNothing},
      {"reads that gave up in the queue behind a request held 2.5 s", Left::kReads,
       Meanwhile::kHeldAnother},
      {"reads that gave up while the process stood, a request first after", Left::kReads,
       Meanwhile::kStoodThenRequest},
      {"reads that gave up while the process stood, a tick first after", Left::kReads,
       Meanwhile::kStoodThenTick},
  };
  std::uint16_t atom = 0xC100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    atom += 2;
    Client a = Open(atom, "block:" + std::to_string(atom));
    Client b = Open(atom + 1, "block:" + std::to_string(atom + 1));
    ASSERT_EQ(Exchange(a), a.block);
    ASSERT_EQ(Exchange(b), b.block);
    if (c.left != Left::kNothing) Queue(a.block, c.left);
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
        now += 50;
        break;
      case Meanwhile::kHeldAnother:
        now += 10;
        ASSERT_EQ(Exchange(b, 2500), b.block);
        now += 10;
        break;
      case Meanwhile::kStoodThenRequest:
        now += RecentViews::kOverdueMs;
        break;
      case Meanwhile::kStoodThenTick:
        now += RecentViews::kOverdueMs;
        views.Tick(now);
        now += 50;
        break;
    }
    Reopen(a);
    EXPECT_EQ(Exchange(a), a.block);
    EXPECT_EQ(a.block[kReadHeaderBytes], 0x5A);
    now += RecentViews::kTickMs;
    views.Tick(now);
  }
}

TEST_F(RecentViewsTest, TicksAndShortRequestsKeepTheViews) {
  Client a = Open(0xC001, "block:A");
  Client b = Open(0xC002, "block:B");
  ASSERT_EQ(Exchange(a), a.block);
  // Ten seconds of ticks on time, and of short requests of another client.
  for (int i = 0; i < 40; ++i) {
    now += RecentViews::kTickMs - 10;
    views.Tick(now);
    ASSERT_EQ(Exchange(b, 20), b.block);
  }
  EXPECT_EQ(Exchange(a), a.block);
  EXPECT_EQ(mapper.opens, 2);
}

// Whether the work of the last requests may have left another client's request waiting out its
// 2 s send time-out: half of it within 3.2 s.
TEST(Lapses, SayWhenRequestsWorkedHalfASendTimeOutWithinThreeSeconds) {
  struct Work {
    std::uint64_t start, end;
  };
  const struct {
    const char* what;
    std::vector<Work> work;
    bool last_says;
  } cases[] = {
      {"one request of 0.9 s", {{0, 900}}, false},
      {"one request of 1 s", {{0, 1000}}, true},
      {"two of 0.6 s, 2 s apart", {{0, 600}, {2000, 2600}}, true},
      {"two of 0.6 s, 3.5 s apart", {{0, 600}, {3500, 4100}}, false},
      {"many short ones, steadily", {}, false},
      {"0.6 s right after it said so", {{0, 1000}, {1010, 1610}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lapses lapses;
    std::vector<Work> work = c.work;
    if (work.empty()) {
      for (std::uint64_t t = 0; t < 10000; t += 10) work.push_back({t, t + 2});
    }
    bool said = false;
    for (const Work& w : work) said = lapses.Worked(w.start, w.end);
    EXPECT_EQ(said, c.last_says);
  }
}

TEST_F(RecentViewsTest, AnAtomThatNamesNothingLetsGoOfItsViews) {
  Client a = Open(0xC001, "block:A");
  Client b = Open(0xC002, "block:B");
  ASSERT_EQ(Exchange(a), a.block);
  ASSERT_EQ(Exchange(b), b.block);
  mapper.CloseName(a.name);
  Queue(a.block);
  EXPECT_EQ(views.Arrived(a.atom, nullptr, now), nullptr);
  EXPECT_EQ(mapper.open_views.count(a.block), 0u);
  EXPECT_EQ(mapper.open_views.count(b.block), 1u);
}

TEST_F(RecentViewsTest, TheLeastRecentlyUsedViewGoesWhenEightAreKept) {
  std::vector<Client> clients;
  for (std::uint16_t i = 0; i < 9; ++i) {
    clients.push_back(Open(0xC000 + i, "block:" + std::to_string(i)));
  }
  for (int i = 0; i < 8; ++i) ASSERT_EQ(Exchange(clients[i]), clients[i].block);
  ASSERT_EQ(Exchange(clients[0]), clients[0].block);  // 1 is now the least recently used
  ASSERT_EQ(mapper.opens, 8);
  ASSERT_EQ(Exchange(clients[8]), clients[8].block);
  EXPECT_EQ(views.views().size(), ViewCache::kEntries);
  EXPECT_EQ(mapper.open_views.size(), ViewCache::kEntries);
  EXPECT_EQ(mapper.open_views.count(clients[1].block), 0u);
  ASSERT_EQ(Exchange(clients[0]), clients[0].block);
  EXPECT_EQ(mapper.opens, 9);
  ASSERT_EQ(Exchange(clients[1]), clients[1].block);
  EXPECT_EQ(mapper.opens, 10);
}

TEST_F(RecentViewsTest, AViewIsHandedOnNoLongerThanTheBlockNorThanWhatIsMapped) {
  const struct {
    std::size_t mapped;
    bool region_known;
    std::size_t handed_on;  // 0: the request goes unanswered
  } cases[] = {
      {kBlockBytes, true, kBlockBytes},
      {kBlockBytes + 0x1000, true, kBlockBytes},
      {0x1000, true, 0x1000},
      {kBlockBytes, false, 0},
  };
  std::uint16_t atom = 0xC200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mapped);
    mapper.unknown_region = !c.region_known;
    const std::string name = "block:" + std::to_string(++atom);
    std::uint8_t* block = mapper.Create(name, c.mapped);
    Queue(block);
    ViewCache::Entry* entry = views.Arrived(atom, name.c_str(), now);
    if (c.handed_on == 0) {
      EXPECT_EQ(entry, nullptr);
      EXPECT_EQ(mapper.open_views.count(block), 0u);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->view, block);
      EXPECT_EQ(entry->bytes, c.handed_on);
    }
  }
}

}  // namespace
