#include "peer/sim_peer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/request_block.h"
#include "peer/block_processing.h"

void DescribeBlock(const std::uint8_t* block, std::size_t block_bytes, int max_records,
                   std::string& out) {
  int records = 0;
  char text[48];
  const auto end = WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
    if (records++ >= max_records) return;
    std::snprintf(text, sizeof text, "%s%s 0x%04X %u", records > 1 ? ", " : "",
                  r.id == kReadId ? "read" : "write", static_cast<unsigned>(r.offset),
                  static_cast<unsigned>(r.count));
    out += text;
  });
  // records counts past the limit, so 20 records with a limit of 16 end in "and 4 more".
  if (records > max_records) {
    std::snprintf(text, sizeof text, " and %d more", records - max_records);
    out += text;
  }
  if (!end) out += records > 0 ? ", then a malformed record" : "malformed block";
  if (end && records == 0) out += "no records";
}

std::optional<std::uintptr_t> SimPeer::Handle(std::uint8_t* block, std::size_t block_bytes) {
  const std::uint64_t exchange = exchanges_.fetch_add(1, std::memory_order_relaxed) + 1;
  const Faults& f = CurrentFaults();
  if (f.exit_after && exchange >= *f.exit_after) {
    exiting_ = true;
    if (log_) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      std::fprintf(log_, "exchange %llu: exiting without an answer\n",
                   static_cast<unsigned long long>(exchange));
    }
    return std::nullopt;
  }
  if (f.silent || (f.no_answer_after && exchange > *f.no_answer_after)) {
    if (log_) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      std::fprintf(log_, "exchange %llu: left unanswered\n",
                   static_cast<unsigned long long>(exchange));
    }
    return std::nullopt;
  }
  std::string line;
  if (log_) DescribeBlock(block, block_bytes, 16, line);
  if (ReadsNoData(block, block_bytes)) {
    if (log_) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      std::fprintf(log_, "exchange %llu: %s; no data; reply 0\n",
                   static_cast<unsigned long long>(exchange), line.c_str());
      std::fflush(log_);
    }
    return 0;
  }
  std::uintptr_t reply = 0;
  if (BlockWrites(block, block_bytes)) {
    reply = lock_.Write([&] { return ProcessBlock(block, block_bytes, area, nullptr, write_hook_); });
    Changed();
  } else {
    lock_.Read([&] { reply = ProcessBlock(block, block_bytes, area); });
  }
  if (reply == 1 && (f.corrupt_id || f.corrupt_terminator)) {
    const std::optional<std::size_t> end = TerminatorPosition(block, block_bytes);
    // A block without records has no identifier to change.
    if (f.corrupt_id && end && *end > 0) PutU32(block, GetU32(block) ^ 0x0100);
    if (f.corrupt_terminator && end) PutU32(block + *end, 0xFFFFFFFF);
  }
  if (f.reply) reply = *f.reply;
  if (log_) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::fprintf(log_, "exchange %llu: %s; reply %llu\n", static_cast<unsigned long long>(exchange),
                 line.c_str(), static_cast<unsigned long long>(reply));
    std::fflush(log_);
  }
  if (f.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delay_ms));
  return reply;
}

void SimPeer::Publish(const DataArea& fresh, DataArea& last) {
  runs_.clear();
  for (std::uint32_t i = 0; i < kAreaBytes;) {
    if (fresh.bytes[i] == last.bytes[i]) {
      ++i;
      continue;
    }
    std::uint32_t end = i;
    while (end < kAreaBytes && fresh.bytes[end] != last.bytes[end]) ++end;
    runs_.emplace_back(i, end - i);
    std::memcpy(&last.bytes[i], &fresh.bytes[i], end - i);
    i = end;
  }
  if (runs_.empty()) return;
  lock_.Write([&] {
    for (const auto& [offset, count] : runs_) {
      for (std::uint32_t k = 0; k < count; ++k) StoreAreaByte(area.bytes[offset + k], fresh.bytes[offset + k]);
    }
  });  Changed();
}

void SimPeer::SetNoData(const AreaBits& bytes) {
  if (no_data_set_ == bytes) return;  // the common case, 50 times a second
  no_data_set_ = bytes;
  bool any = false;
  for (std::size_t w = 0; w < kAreaBytes / 64; ++w) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 64; ++b) {
      if (bytes[w * 64 + b]) word |= std::uint64_t{1} << b;
    }
    any |= word != 0;
    if (no_data_[w].load(std::memory_order_relaxed) != word) {
      no_data_[w].store(word, std::memory_order_relaxed);
    }
  }
  no_data_any_.store(any, std::memory_order_release);
}

bool SimPeer::ReadsNoData(const std::uint8_t* block, std::size_t block_bytes) const {
  if (!no_data_any_.load(std::memory_order_acquire)) return false;
  bool missing = false;
  WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
    if (missing || r.id != kReadId) return;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{r.offset} + r.count, kAreaBytes);
    for (std::uint64_t i = r.offset; i < end && !missing; ++i) {
      missing = (no_data_[i / 64].load(std::memory_order_relaxed) >> (i % 64)) & 1;
    }
  });
  return missing;
}

void SimPeer::SetWriteHook(AreaWriteHook* hook) {
  lock_.Write([&] { write_hook_ = hook; });
}

WriteVerdict SimPeer::WriteFromDisplay(const AreaWrite& write) {
  return Change([&](DataArea& area, Faults&) {
    const WriteVerdict verdict =
        write_hook_ != nullptr ? write_hook_->OnAreaWrite(write, area) : WriteVerdict::kApply;
    if (verdict == WriteVerdict::kApply) {
      for (std::uint32_t i = 0; i < write.count; ++i) {
        const std::uint64_t at = std::uint64_t{write.offset} + i;
        if (at < kAreaBytes && !IsVersionWord(static_cast<std::uint32_t>(at))) {
          StoreAreaByte(area.bytes[at], write.bytes[i]);
        }
      }
    }
    return verdict;
  });
}

void SimPeer::PublishFaults(const Faults& next) {
  if (next == CurrentFaults()) return;
  for (const Faults& known : snapshots_) {
    if (known == next) {
      current_.store(&known, std::memory_order_release);
      return;
    }
  }
  // A deque does not move its elements when it grows at the end, so references held by running
  // exchanges stay valid.
  current_.store(&snapshots_.emplace_back(next), std::memory_order_release);
}
