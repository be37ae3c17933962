#include "peer/sim_peer.h"

#include <chrono>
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
    if (faults.corrupt_id && end && *end > 0) PutU32(block, GetU32(block) ^ 0x0100);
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
