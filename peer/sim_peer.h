#pragma once
// zerafinSIM's answer to one request: processes the block against the data area, applies the
// faults asked for and logs the exchange. Free of any transport, so tests drive it directly.
// Handle may run on several threads at once: blocks that only read copy from the area under
// its sequence lock without waiting for each other; blocks that write, the value source's
// changes (Publish) and commands (Change) take turns as the area's writer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <deque>
#include <functional>
#include <utility>
#include <vector>
#include <optional>
#include <string>

#include "link/request_block.h"
#include "peer/area_lock.h"
#include "peer/area_writes.h"
#include "peer/data_area.h"
#include "peer/faults.h"

class SimPeer {
 public:
  // Set freely before serving starts; while it serves, change them through Publish and Change
  // (and read the faults in force through CurrentFaults).
  DataArea area;
  Faults faults;

  // `log` (may be null) gets one line per exchange.
  explicit SimPeer(std::FILE* log = nullptr) : log_(log) {}

  // The handler of one request: the reply, or nothing to leave it unanswered.
  std::optional<std::uintptr_t> Handle(std::uint8_t* block, std::size_t block_bytes);

  std::uint64_t Exchanges() const { return exchanges_.load(std::memory_order_relaxed); }
  // True once the exchange named by faults.exit_after has arrived: the program should end.
  bool Exiting() const { return exiting_.load(std::memory_order_relaxed); }

  // Puts into the area the bytes in which `fresh` differs from `last` (the value source's
  // private copy after and before its update), then makes `last` equal to `fresh`. The compare
  // runs outside the lock; only the changed bytes are written under it.
  void Publish(const DataArea& fresh, DataArea& last);

  // Runs change(area, faults) as the only writer of both (a command from the console, an
  // update from the network). The change works on a copy of the faults in force; if it changed
  // them, that copy takes over at once.
  template <typename F>
  decltype(auto) Change(F&& change) {
    std::lock_guard<std::mutex> lock(change_mutex_);
    struct Publish {
      SimPeer& peer;
      Faults next;
      ~Publish() {
        peer.PublishFaults(next);
        peer.Changed();
      }
    } publish{*this, CurrentFaults()};
    return lock_.Write([&]() -> decltype(auto) { return change(area, publish.next); });
  }

  // The faults in force: `faults` until the first Change, then what the latest one made.
  // Any thread may look: what it returns is never changed.
  const Faults& CurrentFaults() const {
    const Faults* current = current_.load(std::memory_order_acquire);
    return current != nullptr ? *current : faults;
  }

  // The hook that hears of every display write from now on (null: writes go into the area, as
  // without one). Any thread; once it returns, no write is still inside the previous hook, so
  // that may go away.
  void SetWriteHook(AreaWriteHook* hook);

  // A display's write that came some other way than a request block (from a cockpit PC over the
  // network): put to the hook like a write record, and into the area when it says kApply.
  WriteVerdict WriteFromDisplay(const AreaWrite& write);

  // The bytes the value source has no value for: a request that reads any of them is answered
  // 0 and not processed, as a copy of a server's area answers while the server is away. Called
  // by the thread that publishes the source's updates.
  void SetNoData(const AreaBits& bytes);
  // Whether the value source's simulator is sending (true without a live feed). Any thread.
  void SetSourceLive(bool live) { source_live_.store(live, std::memory_order_relaxed); }
  bool SourceLive() const { return source_live_.load(std::memory_order_relaxed); }

  const AreaSeqLock& Lock() const { return lock_; }

  // Called, on the writing thread, after every write to the area (a published update, a
  // command, a display's write): the network server sends changes when they happen. Set before
  // serving starts.
  std::function<void()> on_change;
  // How many sets of faults Change has kept (for tests).
  std::size_t FaultSetsKept() const {
    std::lock_guard<std::mutex> lock(change_mutex_);
    return snapshots_.size();
  }

 private:
  std::FILE* log_;
  std::atomic<std::uint64_t> exchanges_{0};
  std::atomic<bool> exiting_{false};
  AreaSeqLock lock_;
  AreaWriteHook* write_hook_ = nullptr;  // read and changed only as the area's writer
  // SetNoData's bytes, 64 to a word, read by any thread; `no_data_any_` when one is set.
  bool ReadsNoData(const std::uint8_t* block, std::size_t block_bytes) const;
  std::atomic<std::uint64_t> no_data_[kAreaBytes / 64] = {};
  std::atomic<bool> no_data_any_{false};
  std::atomic<bool> source_live_{true};
  AreaBits no_data_set_;  // the last SetNoData's bytes (its caller's thread only)
  void Changed() {
    if (on_change) on_change();
  }
  // Makes `next` the faults in force, if they differ (under change_mutex_).
  void PublishFaults(const Faults& next);

  // Every distinct set of faults a Change made, never changed again and kept while the peer
  // lives, so that an exchange takes the one in force with one load and no lock shared between
  // the clients' threads. Only fault commands add to it, and one that brings back an earlier
  // set reuses it.
  std::deque<Faults> snapshots_;
  std::atomic<const Faults*> current_{nullptr};
  mutable std::mutex change_mutex_;
  std::mutex log_mutex_;            // one log line at a time
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;  // Publish's changed ranges
};

// The records of a block for the log: "read 0x3304 4, write 0x330A 2" (at most `max_records`,
// then how many more), or "malformed block" after the records that could be walked.
void DescribeBlock(const std::uint8_t* block, std::size_t block_bytes, int max_records,
                   std::string& out);
