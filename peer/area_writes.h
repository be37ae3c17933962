#pragma once
// A display's write on its way into the data area, and the hook through which the value source
// of the moment learns of it and decides what becomes of it: kept in the area as it is (the
// demo flight, values set by hand), taken by the source to pass on to the simulator it follows
// (the area then shows the value once the simulator reports it back), or refused.

#include <cstdint>

#include "peer/data_area.h"

// One write record as a display sent it: `count` bytes for `offset` onwards. The bytes live in
// the request block and only for the length of the call.
struct AreaWrite {
  std::uint32_t offset = 0;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t count = 0;
};

enum class WriteVerdict {
  kApply,    // into the area (the version words excepted, as always)
  kTaken,    // the source passes it on; the area stays as it is
  kRefused,  // nobody takes it; the area stays as it is
};

class AreaWriteHook {
 public:
  virtual ~AreaWriteHook() = default;
  // Called for each write record before any of its bytes reach the area, on whichever thread
  // serves the display, while the caller is the area's only writer; `area` is the area as it
  // stands (for the bytes of a value the record leaves as they are). Queue what is to be done
  // and return at once: the displays' reads wait for it.
  virtual WriteVerdict OnAreaWrite(const AreaWrite& write, const DataArea& area) = 0;
};
