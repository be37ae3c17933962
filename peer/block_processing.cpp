#include "peer/block_processing.h"

namespace {

constexpr std::uint32_t kRead = 1;
constexpr std::uint32_t kWrite = 2;
constexpr std::size_t kReadHeader = 16;
constexpr std::size_t kWriteHeader = 12;

std::uint32_t GetU32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// The version words are the interface's own: a client's handshake writes its word to 0x330A,
// inside the simulator version at 0x3308, and must not change what the next client reads.
bool IsReadOnly(std::uint32_t offset) { return offset >= 0x3304 && offset < 0x330C; }

struct Record {
  std::uint32_t id;
  std::uint32_t offset;
  std::uint32_t count;
  std::size_t data;  // position of the data in the block
};

// Walks the records up to the terminator; false when the block is malformed. Calls `visit`
// for each record when given.
template <typename Visit>
bool Walk(const std::uint8_t* block, std::size_t block_bytes, Visit visit) {
  std::size_t pos = 0;
  for (;;) {
    if (block_bytes < 4 || pos > block_bytes - 4) return false;  // no terminator
    const std::uint32_t id = GetU32(block + pos) & 0xFFFF;
    if (id == 0) return true;
    std::size_t header;
    if (id == kRead) {
      header = kReadHeader;
    } else if (id == kWrite) {
      header = kWriteHeader;
    } else {
      return false;
    }
    if (block_bytes - pos < header) return false;
    const std::uint32_t count = GetU32(block + pos + 8);
    if (block_bytes - pos - header < count) return false;
    visit(Record{id, GetU32(block + pos + 4), count, pos + header});
    pos += header + count;
  }
}

}  // namespace

std::uint32_t ProcessBlock(std::uint8_t* block, std::size_t block_bytes, DataArea& area,
                           BlockSummary* summary) {
  // Validate the whole block first, so that a malformed one changes nothing.
  if (block == nullptr || !Walk(block, block_bytes, [](const Record&) {})) return 0;
  BlockSummary local;
  Walk(block, block_bytes, [&](const Record& r) {
    std::uint8_t* data = block + r.data;
    // Bytes past the end of the area read as zeros; writes past it are dropped.
    const std::uint64_t end = std::uint64_t{r.offset} + r.count;
    const std::uint32_t inside =
        r.offset >= kAreaBytes
            ? 0
            : static_cast<std::uint32_t>((end > kAreaBytes ? kAreaBytes : end) - r.offset);
    if (r.id == kRead) {
      for (std::uint32_t i = 0; i < inside; ++i) data[i] = area.bytes[r.offset + i];
      for (std::uint32_t i = inside; i < r.count; ++i) data[i] = 0;
      ++local.reads;
      local.bytes_read += r.count;
    } else {
      for (std::uint32_t i = 0; i < inside; ++i) {
        if (!IsReadOnly(r.offset + i)) area.bytes[r.offset + i] = data[i];
      }
      ++local.writes;
      local.bytes_written += r.count;
    }
  });
  if (summary != nullptr) *summary = local;
  return 1;
}
