/*
 * Reads and writes the text form of a recording and plays a recording back into the data area. The
 * parser checks each line and keeps the values in time order, with their bytes packed in one
 * vector that each value refers to by index. The replay works out its position from the time it is
 * given, copies the values due by then, and puts the old bytes back when a new pass begins or time
 * runs backwards. It relies on what the parser has checked: times that never decrease and values
 * that lie inside the area.
 */
#include "peer/sources/recording.h"

#include "common/quoted.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr std::uint64_t kMaxTimeMs = 1'000'000'000'000ULL;  // about 31 years
constexpr std::size_t kMaxFileBytes = 512u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A run of blanks separates once, so empty tokens do not occur. The tokens are views into the line
// and need the text to stay alive.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts digits only, with no sign or blank. Testing against `max` after each digit keeps `v`
// small enough that the next multiplication cannot overflow for the limits used here, the largest
// being kMaxTimeMs. `out` is left alone on failure.
bool ParseDecimal(std::string_view s, std::uint64_t max, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > max) return false;
  }
  out = v;
  return true;
}

// An offset: 0x-prefixed hex, or plain decimal.
bool ParseOffset(std::string_view s, std::uint64_t& out) {
  // A bare "0x" is too short for this branch and fails as a decimal at the 'x'. The limit here is
  // 32 bits; whether the offset lies in the area is checked by the caller, with a message of its
  // own.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint64_t v = 0;
    for (char c : s.substr(2)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint64_t>(d);
      if (v > 0xFFFFFFFFULL) return false;
    }
    out = v;
    return true;
  }
  return ParseDecimal(s, 0xFFFFFFFFULL, out);
}

}  // namespace

// Builds the result in `rec` and hands it over only at the end; any failure leaves `out` empty,
// never half filled.
bool ParseRecording(std::string_view text, const std::string& name, Recording& out,
                    std::string& error) {
  Recording rec;
  bool have_header = false;
  bool ended = false;
  std::uint64_t last_t = 0;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  // Holds line_no by reference, so the message names the line being read at the time of the
  // failure.
  auto fail = [&](const std::string& what) {
    error = name + ":" + std::to_string(line_no) + ": " + what;
    out = Recording{};
    return false;
  };
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // The last line may lack its newline; moving to the end of the text then finishes the loop.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A '#' starts a comment anywhere in a line. Lines with nothing else on them are skipped but
    // still counted, so they may also stand before the header or after the end line.
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    std::vector<std::string_view> tok = Tokens(line);
    if (tok.empty()) continue;

    if (!have_header) {
      if (tok[0] != kRecordingMagic) {
        return fail(std::string("not a recording: the first line must be \"") + kRecordingMagic +
                    " " + std::to_string(kRecordingVersion) + "\"");
      }
      std::uint64_t version = 0;
      if (tok.size() != 2 || !ParseDecimal(tok[1], 1000000, version)) {
        return fail("the header needs one version number");
      }
      if (version != kRecordingVersion) {
        return fail("recording version " + std::to_string(version) +
                    " is not supported (this program reads version " +
                    std::to_string(kRecordingVersion) + ")");
      }
      have_header = true;
      continue;
    }
    if (ended) return fail("a line after the end line");

    std::uint64_t t = 0;
    if (!ParseDecimal(tok[0], kMaxTimeMs, t)) {
      return fail("bad time \"" + Quoted(tok[0]) + "\" (whole milliseconds expected)");
    }
    // Equal times are allowed, since one sample can write several lines. Going back is not: the
    // replay walks the values forward and stops at the first one that is not yet due.
    if (t < last_t) {
      return fail("time " + std::to_string(t) + " is earlier than the line before (" +
                  std::to_string(last_t) + ")");
    }
    if (tok.size() == 2 && tok[1] == "end") {
      rec.end_ms = t;
      last_t = t;
      ended = true;
      continue;
    }
    if (tok.size() != 4) return fail("expected \"time offset width value\" or \"time end\"");

    std::uint64_t offset = 0, width = 0;
    if (!ParseOffset(tok[1], offset)) return fail("bad offset \"" + Quoted(tok[1]) + "\"");
    if (!ParseDecimal(tok[2], kAreaBytes, width) || width == 0) {
      return fail("bad width \"" + Quoted(tok[2]) + "\" (1 to 65536 bytes)");
    }
    // The numbers are 64 bits wide, so the sum cannot wrap. In an area of 65536 bytes, offset
    // 0xFFFF fits with width 1 and fails with width 2.
    if (offset >= kAreaBytes || offset + width > kAreaBytes) {
      return fail("bytes " + Quoted(tok[1]) + " to +" + Quoted(tok[2]) +
                  " lie outside the data area");
    }
    std::string_view value = tok[3];
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
      return fail("bad value \"" + Quoted(value) + "\" (0x and hex digits expected)");
    }
    value.remove_prefix(2);
    // Two digits make a byte. Fewer digits than the width allows are accepted, and the upper bytes
    // then stay 0.
    if (value.size() > 2 * width) {
      return fail("value 0x" + Quoted(value) + " does not fit in " + std::to_string(width) +
                  (width == 1 ? " byte" : " bytes"));
    }
    // Kept as an index and not as a pointer, because rec.bytes moves in memory as it grows.
    auto first = static_cast<std::uint32_t>(rec.bytes.size());
    rec.bytes.resize(rec.bytes.size() + width, 0);
    // The digits are the little-endian value, most significant first: the last digit pair is
    // the byte at `offset`.
    std::size_t n = value.size();
    // Walks from the last digit, even steps filling the low nibble and odd steps the high one.
    // 0x1234 with width 2 puts 4 and then 3 into the first byte (0x34), and 2 and 1 into the
    // second (0x12). An odd count works as well: 0x123 gives 0x23 and 0x01.
    for (std::size_t i = 0; i < n; ++i) {
      int d = HexDigit(value[n - 1 - i]);
      if (d < 0) return fail("bad hex digit in value \"0x" + Quoted(value) + "\"");
      rec.bytes[first + i / 2] |= static_cast<std::uint8_t>(d << (4 * (i % 2)));
    }
    rec.values.push_back(
        {t, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(width), first});
    last_t = t;
    // Until an end line comes, the recording ends at its latest value, so one without an end line
    // still has a length.
    rec.end_ms = t;
  }
  line_no = line_no == 0 ? 1 : line_no;
  if (!have_header) return fail("empty file: not a recording");
  if (rec.values.empty()) return fail("the recording holds no values");
  out = std::move(rec);
  return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string& error) {
  std::error_code ec;
  // With an error code the status type tells little beyond "not found", so in other cases the open
  // below is left to succeed or give the message.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    error = path + ": no such recording";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = path + ": is a folder, not a recording";
    return false;
  }
  // A device or a pipe may never end, or block before the first byte: only plain files.
  if (!ec && !std::filesystem::is_regular_file(status)) {
    error = path + ": is not a regular file; a recording is read only from a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the recording";
    return false;
  }
  // The cap holds while reading, whatever the file claims or becomes meanwhile.
  std::string text;
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    // The last read usually comes up short and sets the stream's fail state; gcount still tells
    // how many bytes arrived, so they are appended before the loop tests the stream again.
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
      error = path + ": the recording is larger than 512 MiB";
      return false;
    }
  }
  // Reaching the end also sets the fail state, so only bad() tells a true read error from a normal
  // finish.
  if (in.bad()) {
    error = path + ": cannot read the recording";
    return false;
  }
  return ParseRecording(text, path, out, error);
}

std::string RecordingHeaderLine() {
  return std::string(kRecordingMagic) + " " + std::to_string(kRecordingVersion) + "\n";
}

// Writes the bytes from last to first, so the digits read as one little-endian number and
// ParseRecording gets the same bytes back. The bytes 0x34 0x12 at offset 0x0100 and time 1500 give
// "1500 0x0100 2 0x1234".
std::string RecordingValueLine(std::uint64_t t_ms, std::uint32_t offset, const std::uint8_t* bytes,
                               std::uint32_t width) {
  static const char kHex[] = "0123456789ABCDEF";
  char head[64];
  std::snprintf(head, sizeof head, "%llu 0x%04X %u 0x", static_cast<unsigned long long>(t_ms),
                offset, width);
  std::string line(head);
  // The test comes before the decrement, so the unsigned index runs from width - 1 down to 0 and
  // does not wrap inside the loop.
  for (std::uint32_t i = width; i-- > 0;) {
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  line += '\n';
  return line;
}

std::string RecordingEndLine(std::uint64_t t_ms) { return std::to_string(t_ms) + " end\n"; }

namespace {

// Between updates next_ is the first value not yet copied, while pass_ and pos_ are where the last
// update stood. They let each update copy only what has come due since, and notice when it must
// start over.
class ReplaySource : public ValueSource {
 public:
  ReplaySource(Recording rec, double speed, bool loop)
      : rec_(std::move(rec)), speed_(speed), loop_(loop), touched_(kAreaBytes, false) {
    // Goes through the member rec_, as the parameter `rec` has already been moved from.
    for (const RecordedValue& v : rec_.values) {
      for (std::uint32_t i = 0; i < v.width; ++i) touched_[v.offset + i] = true;
    }
  }

  bool Update(double now_s, DataArea& area, std::string& error) override {
    error.clear();
    if (!saved_) {
      // What the area held before the replay, for the bytes the replay writes: restored at
      // every new pass of a loop so that each pass starts from the same state.
      original_ = area.bytes;
      saved_ = true;
    }
    // A time that is negative or not finite counts as 0. At speed 2, 1.5 s is position 3000 ms.
    double ms = std::isfinite(now_s) && now_s > 0 ? std::floor(now_s * speed_ * 1000.0) : 0.0;
    // Capped before the cast, since converting a double too large for 64 bits is undefined.
    ms = std::min(ms, 9.0e18);
    auto t = static_cast<std::uint64_t>(ms);

    std::uint64_t pass = 0, pos = t;
    // With an end at 4000 ms, t = 9000 is pass 2 at position 1000. The test for an end above 0
    // prevents a division by zero when all values stand at time 0.
    if (loop_ && rec_.end_ms > 0) {
      pass = t / rec_.end_ms;
      pos = t % rec_.end_ms;
    }
    // Skipping several passes at once needs one restart only, because each pass begins from the
    // same bytes.
    if (pass != pass_ || pos < pos_) Restart(area, pass);
    pos_ = pos;
    // After a long pause this catches up on all the values now due. They are copied in order, so
    // the latest value for a byte wins.
    while (next_ < rec_.values.size() && rec_.values[next_].t_ms <= pos) {
      const RecordedValue& v = rec_.values[next_++];
      std::copy_n(rec_.bytes.begin() + v.first_byte, v.width, area.bytes.begin() + v.offset);
    }
    // Without a loop the replay is over once time has passed the end; by then the last values are
    // already in the area.
    return loop_ || t <= rec_.end_ms;
  }

 private:
  // Puts back only the bytes the recording writes; whatever else changed in the area meanwhile is
  // kept.
  void Restart(DataArea& area, std::uint64_t pass) {
    for (std::size_t i = 0; i < kAreaBytes; ++i) {
      if (touched_[i]) area.bytes[i] = original_[i];
    }
    next_ = 0;
    pass_ = pass;
  }

  Recording rec_;
  double speed_;
  bool loop_;
  std::vector<bool> touched_;
  std::array<std::uint8_t, kAreaBytes> original_{};
  bool saved_ = false;
  std::size_t next_ = 0;
  std::uint64_t pass_ = 0;
  std::uint64_t pos_ = 0;
};

}  // namespace

// Checks the speed but not the recording: its values must be in time order and inside the area, as
// ParseRecording leaves them, because the replay copies them without another test.
std::unique_ptr<ValueSource> MakeReplayOf(Recording recording, double speed, bool loop,
                                          std::string& error) {
  if (!std::isfinite(speed) || speed <= 0) {
    error = "the replay speed must be a number above 0";
    return nullptr;
  }
  return std::make_unique<ReplaySource>(std::move(recording), speed, loop);
}

std::unique_ptr<ValueSource> MakeReplay(const std::string& path, double speed, bool loop,
                                        std::string& error) {
  // Tested before loading too, so that a bad speed is reported without first reading a large file.
  if (!std::isfinite(speed) || speed <= 0) {
    error = "the replay speed must be a number above 0";
    return nullptr;
  }
  Recording rec;
  if (!LoadRecording(path, rec, error)) return nullptr;
  return MakeReplayOf(std::move(rec), speed, loop, error);
}
