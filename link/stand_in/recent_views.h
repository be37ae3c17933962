#pragma once
// What the Windows peer server decides about the views it keeps of its recent clients' blocks,
// without OS calls: which view answers a request, and when every view must be forgotten. The
// window procedure (platform/win32/peer_server_win32.cpp) maps and unmaps through a BlockMapper
// and tells RecentViews when a request arrives, when it is answered and finished, and each tick
// of its window's timer; the clock is the caller's, in milliseconds.
//
// Mapping a block costs more than the rest of an exchange, so the server keeps views of the last
// few clients' blocks. It keeps no handle: a handle would keep the mapping's name alive after the
// client closes its block, and the client's next open of the same name would find it taken and
// fail. A view does not keep the name, so a client that closes and reopens gets a new block under
// the same name, and often under the same atom; the cache must notice that its view is then of
// the old block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/sim_link.h"

// Maps a client's block by the name its atom names: the OS side of the views.
class BlockMapper {
 public:
  struct View {
    std::uint8_t* at = nullptr;  // nullptr: the name opens no mapping, or it cannot be mapped
    std::size_t region = 0;      // the size of the region mapped there (0: not known)
  };
  virtual ~BlockMapper() = default;
  // A view of the mapping that `name` names now. It keeps the block, never the name.
  virtual View Open(const std::string& name) = 0;
  virtual void Close(std::uint8_t* view) = 0;
};

// The views of the last few clients' blocks, each with a copy of the block as this server left it
// after its last answer.
//
// A view is used again only when its bytes differ from that copy: then the client has written
// into this very block since (no other process writes into a block whose client has closed it;
// only this view still maps it). When they are the same, the client may have closed the block
// and opened a new one under the same name and atom, so the name is opened again.
//
// Bytes that differ do not prove by themselves that the block is still the client's: a client
// may write a request, have it never arrive, close the block and send its next request from a
// new block under the same atom. A request never arrives when the client's send gives up while
// it waits in the window's queue (Wine then takes it out of the queue), or is refused because
// the window seems hung; both take a window that has not taken its messages for the send's
// whole time-out, because its thread was busy (see Lapses) or did not run at all (the process
// stopped: its timer then falls behind, see RecentViews), and then every view is forgotten. With
// no stall, a request never arrives only when the client closes its block with records queued,
// or has sent it to another window. So that no write is ever taken from a block its client has
// given up, a view whose block holds a write is not used again. What is left: reads of such a
// block may be answered there in place of the client's first request from its new block, which
// then finds its values zero. That first request is always the open's handshake, which takes
// zero version words as "not yet" and asks again; by then the old block equals its copy, so the
// second pass is served from the new block.
class ViewCache {
 public:
  static constexpr std::size_t kEntries = 8;

  struct Entry {
    std::uint16_t atom = 0;
    std::string name;
    std::uint8_t* view = nullptr;
    std::size_t bytes = 0;
    std::vector<std::uint8_t> left;  // the block as the last answer left it
    std::uint64_t used = 0;          // when it was last used, for the least recently used to go
  };

  explicit ViewCache(BlockMapper& mapper) : mapper_(mapper) {}
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;
  ~ViewCache() { Clear(); }

  // The block of a request on `atom`, whose name is `name` now; nullptr when the name opens no
  // mapping. The entry stays valid until the next call.
  Entry* Find(std::uint16_t atom, const std::string& name);
  // Remembers the block as the answer left it.
  void Answered(Entry& entry);
  // Forgets the views of an atom that names nothing now: its client has closed the block.
  void DropAtom(std::uint16_t atom);
  void Clear();
  std::size_t size() const { return entries_.size(); }

 private:
  static bool Current(const Entry& entry);
  Entry* Map(std::uint16_t atom, const std::string& name);
  void Drop(Entry& entry);

  BlockMapper& mapper_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

// How long the window's thread has worked on requests lately. A request waits in the queue only
// while the thread works on others (each client has one request out at a time, so the thread's
// own steps between requests add up to little), so a request can have waited out its client's
// time-out only after the thread has worked on others for nearly that long within a little more
// than that time.
class Lapses {
 public:
  // Adds a request's time; true when a request of another client may have been given up since
  // the last time this said so.
  bool Worked(std::uint64_t start_ms, std::uint64_t end_ms);

  // The work of the last 3.2 s, in slots of 100 ms.
  static constexpr std::uint64_t kSlotMs = 100;
  static constexpr std::size_t kSlots = 32;

 private:
  struct Slot {
    std::uint64_t slot = 0, work = 0;
  };
  Slot slots_[kSlots];
};

// The views with the rules of when they are all forgotten: after a stretch of work (Lapses), and
// after a stretch in which the window's thread did not run at all. The window's timer ticks only
// while the thread takes its messages, so neither a tick nor a request for kOverdueMs says that
// the thread stood still, and requests may have waited out their time-outs meanwhile.
class RecentViews {
 public:
  // The client's send time-out: a request that has waited this long in the queue may be gone.
  static constexpr std::uint64_t kClientSendTimeoutMs = kSendTimeoutMs;
  // The period of the timer whose ticks come to Tick.
  static constexpr std::uint32_t kTickMs = 250;
  static constexpr std::uint64_t kOverdueMs = kTickMs + kClientSendTimeoutMs / 2;

  RecentViews(BlockMapper& mapper, std::uint64_t now_ms) : views_(mapper), last_seen_(now_ms) {}

  // A request on `atom` arrived at `now_ms`; `name` is what the atom names now (nullptr: nothing,
  // its client has closed the block). The block to answer in, valid until the next call; nullptr:
  // none, the request goes unanswered. A request is taken before the timer's tick, so it may be
  // the first thing the thread does after a stall.
  ViewCache::Entry* Arrived(std::uint16_t atom, const char* name, std::uint64_t now_ms);
  // The handler has answered in `entry` (or left it unanswered).
  void Answered(ViewCache::Entry& entry) { views_.Answered(entry); }
  // The request that arrived at `arrived_ms` is done with, its reply held or not, at `now_ms`.
  void Finished(std::uint64_t arrived_ms, std::uint64_t now_ms);
  // A tick of the window's timer.
  void Tick(std::uint64_t now_ms);

  const ViewCache& views() const { return views_; }

 private:
  ViewCache views_;
  Lapses lapses_;
  std::uint64_t last_seen_;  // the last tick or the end of the last request
};
