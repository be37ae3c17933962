#pragma once
// Recordings of the data area over time: a small line-oriented text file (see
// docs/recording.md), its parser and writer, and the source that replays one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "peer/sources.h"

inline constexpr const char* kRecordingMagic = "zerafin-recording";
inline constexpr int kRecordingVersion = 1;

// One recorded value: `width` bytes at `offset`, as they stood from `t_ms` on.
struct RecordedValue {
  std::uint64_t t_ms;
  std::uint32_t offset;
  std::uint32_t width;
  std::uint32_t first_byte;  // index of the value's first byte in Recording::bytes
};

struct Recording {
  std::vector<RecordedValue> values;  // in time order
  std::vector<std::uint8_t> bytes;    // every value's bytes, in area order
  std::uint64_t end_ms = 0;           // the end line's time, else the last value's
};

// Parses a whole recording. On a malformed line returns false and sets `error` to
// "<name>:<line>: <what is wrong>"; `out` is then left empty.
bool ParseRecording(std::string_view text, const std::string& name, Recording& out,
                    std::string& error);
bool LoadRecording(const std::string& path, Recording& out, std::string& error);

// The writer's side: the header, one value line, the end line.
std::string RecordingHeaderLine();
std::string RecordingValueLine(std::uint64_t t_ms, std::uint32_t offset, const std::uint8_t* bytes,
                               std::uint32_t width);
std::string RecordingEndLine(std::uint64_t t_ms);

// Replays a parsed recording; speed must be finite and above 0.
std::unique_ptr<ValueSource> MakeReplayOf(Recording recording, double speed, bool loop,
                                          std::string& error);
