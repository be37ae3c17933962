#pragma once
// What the peer does wrong on purpose, for tests of the link's failure paths. Set from
// zerafinSIM's command line and its commands on standard input; read by SimPeer on every
// exchange.

#include <cstdint>
#include <optional>

struct Faults {
  std::optional<std::uintptr_t> reply;  // reply with this value instead of the processing result
  std::uint32_t delay_ms = 0;           // wait this long before each reply
  bool corrupt_id = false;              // change the first record's identifier after processing
  bool corrupt_terminator = false;      // change the terminating word after processing
  bool silent = false;                  // answer nothing from now on
  std::optional<std::uint64_t> no_answer_after;  // answer only the first N exchanges
  std::optional<std::uint64_t> exit_after;       // exit on exchange N, without answering it

  bool operator==(const Faults&) const = default;
};
