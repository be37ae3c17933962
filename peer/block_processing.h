#pragma once
// Processing of one request block by the peer: a pure function of the block and the area.

#include <cstddef>
#include <cstdint>

#include "peer/area_writes.h"
#include "peer/data_area.h"

// What one call did, for the exchange log.
struct BlockSummary {
  int reads = 0;
  int writes = 0;
  std::uint32_t bytes_read = 0;
  std::uint32_t bytes_written = 0;
  int writes_taken = 0;    // of `writes`, those the hook took or refused (not in the area)
  int writes_refused = 0;
};

// Handles the records of `block` (at most block_bytes long) in order: a read record gets the
// area's bytes in its data space (zeros for bytes past the area), a write record's bytes go
// into the area (bytes past the area, and bytes of the version words, are dropped).
// Identifiers and the terminating word are never touched. Returns 1 when the block was well
// formed and has been processed. A malformed block (a record or the terminator running past
// block_bytes, an identifier that is neither a read nor a write) returns 0 and changes neither
// the block nor the area, and the hook hears nothing of it. With a `hook`, each write record is
// put to it first and reaches the area only when it says kApply; the block's answer is the
// same either way (its reads are served, and the display reads back what the area holds).
std::uint32_t ProcessBlock(std::uint8_t* block, std::size_t block_bytes, DataArea& area,
                           BlockSummary* summary = nullptr, AreaWriteHook* hook = nullptr);

// Whether any record of the block (as far as it can be walked) writes to the area.
bool BlockWrites(const std::uint8_t* block, std::size_t block_bytes);
