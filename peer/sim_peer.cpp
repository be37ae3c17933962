#include "peer/sim_peer.h"

#include <chrono>
#include <thread>

#include "peer/block_processing.h"

namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Walks the records with the same bounds as the processing; calls visit(id, offset, count)
// for each and returns the terminator's position, or nothing when the block is malformed.
template <typename Visit>
std::optional<std::size_t> Walk(const std::uint8_t* block, std::size_t bytes, Visit visit) {
  std::size_t pos = 0;
  for (;;) {
    if (bytes < 4 || pos > bytes - 4) return std::nullopt;
    const std::uint32_t id = U32(block + pos) & 0xFFFF;
    if (id == 0) return pos;
    const std::size_t header = id == 1 ? 16 : id == 2 ? 12 : 0;
    if (header == 0 || bytes - pos < header) return std::nullopt;
    const std::uint32_t count = U32(block + pos + 8);
    if (bytes - pos - header < count) return std::nullopt;
    visit(id, U32(block + pos + 4), count);
    pos += header + count;
  }
}

}  // namespace

std::optional<std::size_t> TerminatorPosition(const std::uint8_t* block, std::size_t block_bytes) {
  return Walk(block, block_bytes, [](std::uint32_t, std::uint32_t, std::uint32_t) {});
}

void DescribeBlock(const std::uint8_t* block, std::size_t block_bytes, int max_records,
                   std::string& out) {
  int records = 0;
  char text[48];
  const auto end =
      Walk(block, block_bytes, [&](std::uint32_t id, std::uint32_t offset, std::uint32_t count) {
        if (records++ >= max_records) return;
        std::snprintf(text, sizeof text, "%s%s 0x%04X %u", records > 1 ? ", " : "",
                      id == 1 ? "read" : "write", static_cast<unsigned>(offset),
                      static_cast<unsigned>(count));
        out += text;
      });
  if (records > max_records) {
    std::snprintf(text, sizeof text, " and %d more", records - max_records);
    out += text;
  }
  if (!end) out += records > 0 ? ", then a malformed record" : "malformed block";
  if (end && records == 0) out += "no records";
}

std::optional<std::uintptr_t> SimPeer::Handle(std::uint8_t* block, std::size_t block_bytes) {
  const std::uint64_t exchange = ++exchanges_;
  if (faults.exit_after && exchange >= *faults.exit_after) {
    exiting_ = true;
    if (log_)
      std::fprintf(log_, "exchange %llu: exiting without an answer\n",
                   static_cast<unsigned long long>(exchange));
    return std::nullopt;
  }
  if (faults.silent || (faults.no_answer_after && exchange > *faults.no_answer_after)) {
    if (log_)
      std::fprintf(log_, "exchange %llu: left unanswered\n",
                   static_cast<unsigned long long>(exchange));
    return std::nullopt;
  }
  if (log_) {
    line_.clear();
    DescribeBlock(block, block_bytes, 16, line_);
  }
  std::uintptr_t reply = ProcessBlock(block, block_bytes, area);
  if (reply == 1 && (faults.corrupt_id || faults.corrupt_terminator)) {
    const std::optional<std::size_t> end = TerminatorPosition(block, block_bytes);
    // A block without records has no identifier to change.
    if (faults.corrupt_id && end && *end > 0) PutU32(block, U32(block) ^ 0x0100);
    if (faults.corrupt_terminator && end) PutU32(block + *end, 0xFFFFFFFF);
  }
  if (faults.reply) reply = *faults.reply;
  if (log_) {
    std::fprintf(log_, "exchange %llu: %s; reply %llu\n", static_cast<unsigned long long>(exchange),
                 line_.c_str(), static_cast<unsigned long long>(reply));
    std::fflush(log_);
  }
  if (faults.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delay_ms));
  return reply;
}
