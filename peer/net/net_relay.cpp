/*
 * Keeps a copy of the link peer's data area fresh by polling, and lets a network server hand that
 * copy out. Two threads meet in RelayArea, under its one mutex: the server's thread leaves
 * subscriptions and writes there and copies bytes out, while the thread in Run takes them,
 * exchanges with the peer and stores what it read. Each pass sends the writes first, then reads
 * the version words and the subscribed ranges, then wakes the server if a byte changed. Start must
 * have succeeded before Run, which shuts the server down as it returns.
 */
#include "peer/net/net_relay.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/link_os.h"
#include "link/link_session.h"
#include "link/sim_link.h"
#include "peer/data_area.h"
#include "peer/sources/recorder.h"

namespace {

// The link's OS services, finding only the peer window of one class.
class OneClassLinkOs final : public LinkOs {
 public:
  OneClassLinkOs(LinkOs& os, std::string window_class) : os_(os), class_(std::move(window_class)) {}
  OsHandle FindPeerWindow(const char* window_class) override {
    // A window of another class is reported as not found without asking the system; an empty
    // class_ lets every name through.
    if (!class_.empty() && class_ != window_class) return 0;
    return os_.FindPeerWindow(window_class);
  }
  std::uint32_t RegisterMessage(const char* name) override { return os_.RegisterMessage(name); }
  std::uint16_t AddAtom(const char* name) override { return os_.AddAtom(name); }
  void DeleteAtom(std::uint16_t atom) override { os_.DeleteAtom(atom); }
  OsHandle CreateMapping(const char* name, std::uint32_t bytes) override {
    return os_.CreateMapping(name, bytes);
  }
  std::uint8_t* MapView(OsHandle mapping) override { return os_.MapView(mapping); }
  void UnmapView(std::uint8_t* view) override { os_.UnmapView(view); }
  void CloseMapping(OsHandle mapping) override { os_.CloseMapping(mapping); }
  bool SendTimed(OsHandle window, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam,
                 std::uint32_t timeout_ms, std::uintptr_t* reply) override {
    return os_.SendTimed(window, message, wparam, lparam, timeout_ms, reply);
  }
  bool PeerWindowExists(OsHandle window) override { return os_.PeerWindowExists(window); }
  std::string PeerFailureReason() override { return os_.PeerFailureReason(); }
  std::uint32_t LastError() override { return os_.LastError(); }
  std::uint32_t ProcessId() override { return os_.ProcessId(); }
  void Pause(std::uint32_t ms) override { os_.Pause(ms); }
  std::uint64_t TickCount() override { return os_.TickCount(); }

 private:
  LinkOs& os_;
  std::string class_;
};

}  // namespace

namespace net {

// What the relay serves: its copy of the ranges its clients asked for, read from the peer.
class RelayArea final : public AreaSource {
 public:
  void Copy(const std::vector<Range>& ranges, std::uint8_t* area) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // There is no bounds check here: the ranges must keep offset + width within kAreaEnd, the size
    // of bytes_ and of the caller's area.
    for (const Range& r : ranges) std::memcpy(area + r.offset, bytes_.data() + r.offset, r.width);
  }
  void Write(const Chunk& write) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a pass that finds the peer up takes this queue, so writes pile up while it is away;
    // from 4096 waiting on, new ones are dropped silently.
    if (writes_.size() < 4096) writes_.push_back(write);
  }
  void Subscribed(const std::vector<Range>& ranges) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_ = ranges;
  }
  // What it serves is current while the simulator answered within its polling period and a
  // little: a simulator that stalls stops the heartbeats, and the cockpits show no data.
  bool Fresh() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::steady_clock::now() - sampled_ <= fresh_for_;
  }
  void SetPeriod(std::chrono::microseconds period) {
    std::lock_guard<std::mutex> lock(mutex_);
    // At 60 Hz the period is 16666 us, so a sample counts as fresh for about 166.7 ms.
    fresh_for_ = std::chrono::milliseconds(150) + period;
  }
  bool Up(std::optional<std::uint16_t>& code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // While the peer is down `code` is left untouched, so a caller that passed an empty optional
    // can tell that no code is known.
    if (up_) code = code_;
    return up_;
  }

  // For the polling thread.
  void Take(std::vector<Range>& ranges, std::vector<Chunk>& writes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges = ranges_;
    // The subscription is copied because it stays in force, but the writes are handed over. The
    // swap brings back the caller's previous batch, and without the clear that batch would be sent
    // again.
    writes.swap(writes_);
    writes_.clear();
  }
  // True when any byte changed.
  bool Store(const std::vector<RecordRange>& ranges, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // `bytes` holds the ranges packed back to back in the order of `ranges`: with widths 8 and 4,
    // the second starts at 8. Once a difference is found the comparing stops, but the copying goes
    // on for every range.
    std::size_t at = 0;
    bool changed = false;
    for (const RecordRange& r : ranges) {
      changed = changed || std::memcmp(bytes_.data() + r.offset, bytes.data() + at, r.width) != 0;
      std::memcpy(bytes_.data() + r.offset, bytes.data() + at, r.width);
      at += r.width;
    }
    return changed;
  }
  void SetUp(bool up, std::uint16_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a successful sample moves the time on. Going down leaves it alone, and Fresh then
    // lapses by itself.
    if (up) sampled_ = std::chrono::steady_clock::now();
    up_ = up;
    code_ = code;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(kAreaEnd);
  std::vector<Range> ranges_;
  std::vector<Chunk> writes_;
  bool up_ = false;
  std::uint16_t code_ = 0;
  std::chrono::steady_clock::time_point sampled_{};
  std::chrono::steady_clock::duration fresh_for_ = std::chrono::milliseconds(170);
};

namespace {

// Passes the clients' writes on to the peer, as many to an exchange as the block holds.
void PassWrites(SimLink& link, const std::vector<Chunk>& writes) {
  LinkResult result = kLinkOkay;
  bool queued = false;
  for (const Chunk& w : writes) {
    if (!link.LinkWrite(w.range.offset, w.range.width, w.bytes.data(), result)) {
      // A write that does not go in is tried once more after the queued ones have been exchanged,
      // which empties the block. With nothing queued there is no room to gain, so it is skipped
      // and the rest go on.
      if (queued && link.LinkProcess(result)) {
        queued = false;
        if (link.LinkWrite(w.range.offset, w.range.width, w.bytes.data(), result)) queued = true;
      }
      continue;
    }
    queued = true;
  }
  if (queued) link.LinkProcess(result);
}

}  // namespace

Relay::Relay() : area_(std::make_unique<RelayArea>()) {}
// Defined here because RelayArea is incomplete in the header. The members go in reverse order, so
// server_ is destroyed before the area_ it refers to.
Relay::~Relay() = default;

bool Relay::Start(const RelayConfig& config, std::string& error) {
  config_ = config;
  // rate_hz must not be 0, as it divides here and in Run. The period is set before the server
  // starts, so its first Fresh call already uses it.
  area_->SetPeriod(std::chrono::microseconds(1000000 / config_.rate_hz));
  server_ = StartNetServer(config_.server, *area_, error);
  return server_ != nullptr;
}

// Needs a successful Start, since server_ is used unchecked. `stop` is looked at once a pass, so
// the return can lag by a period and the exchanges under way.
void Relay::Run(const volatile std::sig_atomic_t& stop, std::FILE* log) {
  OneClassLinkOs os(PlatformLinkOs(), config_.window_class);
  SimLink link(os);
  LinkSession session(link);
  session.Start();
  const auto period = std::chrono::microseconds(1000000 / config_.rate_hz);
  auto next = std::chrono::steady_clock::now();
  bool was_up = false;
  std::vector<Range> ranges;
  std::vector<Chunk> writes;
  std::vector<RecordRange> reads;
  std::vector<std::uint8_t> bytes;
  std::string error;
  while (!stop) {
    bool up = session.BeginPass();
    if (up) {
      area_->Take(ranges, writes);
      PassWrites(link, writes);
      // The version words every time, so a simulator that went away is noticed even with no
      // client, and its code shown to the next one.
      reads.assign(
          1, RecordRange{kInterfaceVersionOffset, kVersionWordsEnd - kInterfaceVersionOffset});
      for (const Range& r : ranges) reads.push_back(RecordRange{r.offset, r.width});
      // Up is asked again because PassWrites may have talked to the peer since BeginPass.
      if (session.Up() && SampleRanges(link, reads, bytes, error)) {
        // What changed goes out to the cockpits now, not at a tick of their own.
        if (area_->Store(reads, bytes)) server_->Changed();
        std::uint32_t word = 0;
        // The version words are the first range read, so this word is at byte 4 whatever the
        // clients subscribed to.
        std::memcpy(&word, bytes.data() + 4, 4);
        area_->SetUp(true, static_cast<std::uint16_t>(SimulatorCode(word)));
      } else {
        up = false;
      }
    }
    // Covers both a pass that could not begin and a sample that failed.
    if (!up) area_->SetUp(false, 0);
    // Only transitions are logged; was_up starts false, so a peer missing from the start gives no
    // line.
    if (up != was_up) {
      std::fprintf(log, up ? "zerafinSIM relay: the simulator is there; serving\n"
                           : "zerafinSIM relay: the simulator is not there; clients wait\n");
      std::fflush(log);
      was_up = up;
    }
    next += period;
    const auto now = std::chrono::steady_clock::now();
    // After a slow pass the schedule restarts from now. Otherwise a 100 ms pass at 60 Hz would be
    // followed by a burst of passes with no sleep, catching up.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
  session.End();
  // Stops the server's thread while area_ still exists. Port and HttpPort must not be called after
  // this.
  server_.reset();
}

}  // namespace net
