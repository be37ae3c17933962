/*
 * Connects a peer's data area to the network in both directions. On the serving side,
 * SharedAreaSource copies ranges out of the area and puts clients' writes in as if a display had
 * made them. On the cockpit's side, CockpitCopy fills its peer's area from the server's updates
 * and keeps the same bytes in a mirror, from which it undoes what displays write locally. Handle
 * ties these together: it notes which bytes are read, asks the server for new ones, and lets the
 * peer answer only when the bytes read have arrived and are current.
 */
#include "peer/net/net_peer.h"

#include <algorithm>
#include <chrono>

#include "link/request_block.h"

namespace net {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SharedAreaSource::Copy(const std::vector<Range>& ranges, std::uint8_t* area) {
  peer_.Lock().Read([&] {
    for (const Range& r : ranges) {
      for (std::uint32_t i = r.offset; i < r.offset + r.width; ++i) {
        // The destination is laid out as the area itself, not packed: the byte at offset 0x20
        // lands at area[0x20].
        area[i] = LoadAreaByte(peer_.area.bytes[i]);
      }
    }
  });
}

void SharedAreaSource::Write(const Chunk& write) {
  // A cockpit's write is a display's write: the value source hears of it as of a local one.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::size_t>(write.range.width, write.bytes.size()));
  // The count is the smaller of the range's width and the bytes held, so a chunk with too few
  // bytes is not read past its end.
  peer_.WriteFromDisplay(AreaWrite{write.range.offset, write.bytes.data(), count});
}

void CockpitCopy::Connected(std::uint16_t simulator_code) {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = true;
  fresh_ = FeedFreshness();
  // Bytes of an earlier connection no longer count as received; wanted_ stays, as the displays
  // still read the same offsets.
  have_.reset();
  peer_.Change([&](DataArea& area, Faults&) { SetVersionWords(area, simulator_code); });
}

void CockpitCopy::Update(const std::vector<Chunk>& chunks, double as_of_s) {
  std::lock_guard<std::mutex> lock(mutex_);
  fresh_.Heard(as_of_s);
  for (const Chunk& c : chunks) {
    for (std::uint32_t i = 0; i < c.range.width; ++i) {
      const std::uint32_t at = c.range.offset + i;
      // The version words come from Connected alone; bytes the server sends for them are marked as
      // received but not stored.
      if (!IsVersionWord(at)) mirror_.bytes[at] = c.bytes[i];
      have_[at] = true;
    }
  }
  peer_.Change([&](DataArea& area, Faults&) {
    for (const Chunk& c : chunks) {
      for (std::uint32_t i = c.range.offset; i < c.range.offset + c.range.width; ++i) {
        if (!IsVersionWord(i)) StoreAreaByte(area.bytes[i], mirror_.bytes[i]);
      }
    }
  });
}

void CockpitCopy::Heartbeat(double as_of_s) {
  std::lock_guard<std::mutex> lock(mutex_);
  fresh_.Heard(as_of_s);
}

void CockpitCopy::Disconnected() {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
  have_.reset();
}

void CockpitCopy::Want(const std::vector<Range>& ranges) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Range& r : ranges) {
    for (std::uint32_t i = r.offset; i < r.offset + r.width && i < kAreaEnd; ++i) {
      if (!IsVersionWord(i)) wanted_[i] = true;
    }
  }
}

std::vector<Range> CockpitCopy::WantedRanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Range> out;
  for (std::uint32_t i = 0; i < kAreaEnd; ++i) {
    if (!wanted_[i]) continue;
    std::uint32_t j = i;
    while (j < kAreaEnd && wanted_[j]) ++j;
    out.push_back(Range{i, j - i});
    // The loop's own increment then skips j, which is known to be unwanted or the end. With 0x10
    // to 0x13 wanted, this yields Range{0x10, 4} and goes on at 0x15.
    i = j;
  }
  return out;
}

std::optional<std::uintptr_t> CockpitCopy::Handle(std::uint8_t* block, std::size_t block_bytes) {
  return Handle(block, block_bytes, Now());
}

std::optional<std::uintptr_t> CockpitCopy::Handle(std::uint8_t* block, std::size_t block_bytes,
                                                  double now_s) {
  bool missing = false;
  // Set when a read touches a byte not wanted before; it has nothing to do with fresh_.
  bool fresh = false;
  std::vector<Chunk> writes;
  bool well_formed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only values the server has lately shown to be current count: a connection that lives on
    // through a partition, heavy loss or a stalled simulator answers no data.
    fresh_.Check(now_s);
    if (!connected_ || !fresh_.Live()) return 0;
    well_formed = WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
      if (r.offset >= kAreaEnd || r.count == 0) return;
      // Summed in 64 bits, so that a large count cannot wrap around, then cut at the area's end.
      const std::uint32_t end = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{r.offset} + r.count, kAreaEnd));
      if (r.id == kReadId) {
        for (std::uint32_t i = r.offset; i < end; ++i) {
          if (IsVersionWord(i)) continue;
          if (!wanted_[i]) {
            wanted_[i] = true;
            fresh = true;
          }
          if (!have_[i]) missing = true;
        }
        return;
      }
      // Starts in the version words, ends in them, or spans them entirely.
      const bool version_words = IsVersionWord(r.offset) || IsVersionWord(end - 1) ||
                                 (r.offset < kInterfaceVersionOffset && end > kVersionWordsEnd);
      if (version_words) return;  // the handshake's write: answered here
      for (std::uint32_t at = r.offset; at < end; at += static_cast<std::uint32_t>(kMaxWriteBytes)) {
        const std::uint32_t n = std::min<std::uint32_t>(end - at, kMaxWriteBytes);
        const std::uint8_t* data = block + r.data + (at - r.offset);
        writes.push_back(Chunk{Range{at, n}, std::vector<std::uint8_t>(data, data + n)});
      }
    }).has_value();
  }
  // Called with mutex_ released, because WantedRanges locks it again and a std::mutex cannot be
  // taken twice by one thread.
  if (fresh && client_ != nullptr) client_->Subscribe(WantedRanges());
  if (!well_formed) return peer_.Handle(block, block_bytes);  // its own answer to a bad block
  // A block is answered as a whole: with one byte missing, none of its writes go out either.
  if (missing) return 0;
  const std::optional<std::uintptr_t> reply = peer_.Handle(block, block_bytes);
  if (writes.empty()) return reply;
  // The displays' writes change the server's area, not this copy: the copy goes back to the
  // server's bytes, and what the server makes of the write comes back with its next update.
  std::lock_guard<std::mutex> lock(mutex_);
  peer_.Change([&](DataArea& area, Faults&) {
    for (const Chunk& w : writes) {
      for (std::uint32_t i = w.range.offset; i < w.range.offset + w.range.width; ++i) {
        StoreAreaByte(area.bytes[i], mirror_.bytes[i]);
      }
    }
  });
  // mutex_ is still held here, so the client's Write must not call back into this copy.
  for (const Chunk& w : writes) {
    if (client_ != nullptr) client_->Write(w);
  }
  return reply;
}

}  // namespace net
