// Fuzz target: the recording parser, and a replay of whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "peer/sources/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Recording rec;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ParseRecording(text, "fuzz.rec", rec, error)) {
    // A refusal must leave no values behind and start its message with the name passed in; rfind
    // from position 0 matches only a prefix.
    if (!rec.values.empty() || error.rfind("fuzz.rec:", 0) != 0) __builtin_trap();
    return 0;
  }
  for (const RecordedValue& v : rec.values) {
    if (v.offset + v.width > kAreaBytes || v.first_byte + v.width > rec.bytes.size()) {
      __builtin_trap();
    }
  }
  auto replay = MakeReplayOf(rec, 3.0, size % 2 == 0, error);
  static DataArea area;
  // Time steps back from 0.5 to 0.2, then leaps far ahead. The static area keeps its contents
  // between inputs.
  for (double t : {0.0, 0.5, 0.2, 7.0, 1e6}) replay->Update(t, area, error);
  return 0;
}
