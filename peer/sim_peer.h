#pragma once
// zerafinSIM's answer to one request: processes the block against the data area, applies the
// faults asked for and logs the exchange. Free of any transport, so tests drive it directly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "link/request_block.h"
#include "peer/data_area.h"
#include "peer/options.h"

class SimPeer {
 public:
  DataArea area;
  Faults faults;

  // `log` (may be null) gets one line per exchange.
  explicit SimPeer(std::FILE* log = nullptr) : log_(log) {}

  // The handler of one request: the reply, or nothing to leave it unanswered.
  std::optional<std::uintptr_t> Handle(std::uint8_t* block, std::size_t block_bytes);

  std::uint64_t Exchanges() const { return exchanges_; }
  // True once the exchange named by faults.exit_after has arrived: the program should end.
  bool Exiting() const { return exiting_; }

 private:
  std::FILE* log_;
  std::uint64_t exchanges_ = 0;
  bool exiting_ = false;
  std::string line_;  // reused for the log line
};

// The records of a block for the log: "read 0x3304 4, write 0x330A 2" (at most `max_records`,
// then how many more), or "malformed block" after the records that could be walked.
void DescribeBlock(const std::uint8_t* block, std::size_t block_bytes, int max_records,
                   std::string& out);
