// ProcessBlock on arbitrary blocks, checked against a plain model of the records: a malformed
// block (reply other than 1) changes nothing; a processed one keeps every identifier and the
// terminator, fills read data from the area as it stands at that record, applies writes, and
// touches no other byte. The block is allocated at its exact size, so ASan sees any overrun.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "link/request_block.h"
#include "peer/block_processing.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes seed the area; the rest is the block, at most the size of a mapping.
  if (size < 2) return 0;
  const std::uint8_t seed = data[0] ^ data[1];
  data += 2;
  size -= 2;
  if (size > kBlockBytes) size = kBlockBytes;

  // The area's starting contents depend on the seed; built once per seed.
  static DataArea pristine[256];
  static bool built[256];
  if (!built[seed]) {
    for (std::size_t i = 0; i < kAreaBytes; ++i) {
      pristine[seed].bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
    }
    built[seed] = true;
  }
  static DataArea area;
  std::memcpy(area.bytes.data(), pristine[seed].bytes.data(), kAreaBytes);
  const DataArea& area_before = pristine[seed];
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(block.get(), data, size);
  const std::vector<std::uint8_t> before(data, data + size);

  BlockSummary summary;
  const std::uint32_t reply = ProcessBlock(block.get(), size, area, &summary);
  if (reply != 1) {
    Check(size == 0 || std::memcmp(block.get(), before.data(), size) == 0);
    Check(std::memcmp(area.bytes.data(), area_before.bytes.data(), kAreaBytes) == 0);
    return 0;
  }

  // Replay the records on the model.
  static DataArea model;
  std::memcpy(model.bytes.data(), area_before.bytes.data(), kAreaBytes);
  std::vector<bool> touched(size, false);  // block bytes a read may change
  std::size_t pos = 0;
  int reads = 0, writes = 0;
  for (;;) {
    Check(size >= 4 && pos <= size - 4);  // a processed block has its terminator inside
    const std::uint32_t id = GetU32(before.data() + pos) & kIdMask;
    Check(std::memcmp(block.get() + pos, before.data() + pos, 4) == 0);  // identifier kept
    if (id == kEndId) break;
    Check(id == kReadId || id == kWriteId);
    const std::size_t header = id == kReadId ? kReadHeaderBytes : kWriteHeaderBytes;
    Check(size - pos >= header);
    Check(std::memcmp(block.get() + pos, before.data() + pos, header) == 0);  // header kept
    const std::uint32_t offset = GetU32(before.data() + pos + kRecordOffsetField);
    const std::uint32_t count = GetU32(before.data() + pos + kRecordCountField);
    Check(size - pos - header >= count);
    const std::size_t at = pos + header;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t o = std::uint64_t{offset} + i;
      if (id == kReadId) {
        Check(block[at + i] == (o < kAreaBytes ? model.bytes[o] : 0));
        touched[at + i] = true;
      } else if (o < kAreaBytes && !IsVersionWord(o)) {
        model.bytes[o] = before[at + i];
      }
    }
    (id == kReadId ? reads : writes)++;
    pos = at + count;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (!touched[i]) Check(block[i] == before[i]);
  }
  Check(std::memcmp(area.bytes.data(), model.bytes.data(), kAreaBytes) == 0);
  Check(summary.reads == reads && summary.writes == writes);
  return 0;
}
