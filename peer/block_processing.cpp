/*
 * Answers a request block in place: one pass checks its form, a second fills reads from the area
 * and stores the writes the hook lets through. Records are handled in order, so a read sees what
 * earlier writes of the same block stored. A separate walk tells whether a block holds writes,
 * without touching it.
 */
#include "peer/block_processing.h"

#include "link/request_block.h"

std::uint32_t ProcessBlock(std::uint8_t* block, std::size_t block_bytes, DataArea& area,
                           BlockSummary* summary, AreaWriteHook* hook) {
  // Validate the whole block first, so that a malformed one changes nothing.
  if (block == nullptr || !TerminatorPosition(block, block_bytes)) return 0;
  // Copied out only at the end, so a malformed block leaves the caller's summary as it was.
  BlockSummary local;
  WalkBlock(block, block_bytes, [&](const BlockRecord& r) {
    std::uint8_t* data = block + r.data;
    // Bytes past the end of the area read as zeros; writes past it are dropped.
    const std::uint64_t end = std::uint64_t{r.offset} + r.count;
    // Offset 0xFFFE with count 4 ends at 0x10002, so 2 bytes are inside. The end is 64 bits wide
    // because the sum can pass 32.
    const std::uint32_t inside =
        r.offset >= kAreaBytes
            ? 0
            : static_cast<std::uint32_t>((end > kAreaBytes ? kAreaBytes : end) - r.offset);
    if (r.id == kReadId) {
      for (std::uint32_t i = 0; i < inside; ++i) data[i] = LoadAreaByte(area.bytes[r.offset + i]);
      for (std::uint32_t i = inside; i < r.count; ++i) data[i] = 0;
      ++local.reads;
      local.bytes_read += r.count;
    } else {
      const WriteVerdict verdict =
          hook != nullptr ? hook->OnAreaWrite(AreaWrite{r.offset, data, r.count}, area)
                          : WriteVerdict::kApply;
      ++local.writes;
      local.bytes_written += r.count;
      if (verdict != WriteVerdict::kApply) {
        ++(verdict == WriteVerdict::kTaken ? local.writes_taken : local.writes_refused);
        // Leaves this record only; the walk goes on with the next.
        return;
      }
      for (std::uint32_t i = 0; i < inside; ++i) {
        if (!IsVersionWord(r.offset + i)) StoreAreaByte(area.bytes[r.offset + i], data[i]);
      }
    }
  });
  if (summary != nullptr) *summary = local;
  return 1;
}

bool BlockWrites(const std::uint8_t* block, std::size_t block_bytes) {
  bool writes = false;
  if (block == nullptr) return false;
  WalkBlock(block, block_bytes, [&](const BlockRecord& r) { writes |= r.id != kReadId; });
  return writes;
}
