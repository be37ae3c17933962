/*
 * Translates between the connection's messages and their bytes. A frame is a length, low byte
 * first, then a body made of one type byte and the payload. The Append functions add a frame at
 * the end of a buffer, so several can go out together; FrameReader cuts the received stream back
 * into frames, and the Parse functions check a frame's payload field by field. A parser that fails
 * fills in the error and leaves its result untouched, so callers keep their earlier values.
 */
#include "peer/net/net_protocol.h"

#include <algorithm>
#include <cstring>

namespace net {
namespace {

// Low byte first; bits above the lowest 16 are dropped, so 0x10000 goes out as 0.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
std::uint32_t Get16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

// Starts a frame: reserves the length, writes the type. Finish fills the length in.
std::size_t Begin(FrameType type, std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + kHeaderBytes);
  out.push_back(static_cast<std::uint8_t>(type));
  // An index rather than a pointer, because the buffer may move while the payload is appended.
  return at;
}
void Finish(std::size_t at, std::vector<std::uint8_t>& out) {
  // The length counts the type byte but not the header: a frame without payload has length 1.
  const std::uint32_t body = static_cast<std::uint32_t>(out.size() - at - kHeaderBytes);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(body >> (8 * i));
}

// Relies on kHello being the lowest and kHeartbeat the highest value; a type added past either end
// needs this test changed, or the reader refuses it.
bool KnownType(std::uint8_t t) {
  return t >= static_cast<std::uint8_t>(FrameType::kHello) &&
         t <= static_cast<std::uint8_t>(FrameType::kHeartbeat);
}

bool RangeOk(std::uint32_t offset, std::uint32_t width) {
  // The width is compared with the room left, so no sum can wrap. The test of the offset comes
  // first and keeps the subtraction from going below zero. Offset 0xFFFF with width 2 fails, as
  // only 1 byte is left.
  return width >= 1 && offset < kAreaEnd && width <= kAreaEnd - offset;
}

// (offset, width) as two 16-bit words; a width of 0 on the wire stands for 0x10000.
void PutRange(std::vector<std::uint8_t>& out, const Range& r) {
  Put16(out, r.offset);
  Put16(out, r.width & 0xFFFF);
}
Range GetRange(const std::uint8_t* p) {
  Range r{Get16(p), Get16(p + 2)};
  // RangeOk then accepts such a range only at offset 0, where it is the whole area.
  if (r.width == 0) r.width = kAreaEnd;
  return r;
}

const char* TypeName(FrameType t) {
  switch (t) {
    case FrameType::kHello: return "hello";
    case FrameType::kLogin: return "login";
    case FrameType::kWelcome: return "welcome";
    case FrameType::kSubscribe: return "subscribe";
    case FrameType::kUpdate: return "update";
    case FrameType::kWrite: return "write";
    case FrameType::kRefused: return "refused";
    case FrameType::kPing: return "ping";
    case FrameType::kBye: return "bye";
    case FrameType::kHeartbeat: return "heartbeat";
  }
  return "frame";
}

bool Fail(std::string& error, FrameType t, const char* why) {
  error = std::string("bad ") + TypeName(t) + " frame: " + why;
  return false;
}

bool CheckType(const Frame& f, FrameType want, std::string& error) {
  if (f.type == want) return true;
  error = std::string("expected a ") + TypeName(want) + " frame, got a " + TypeName(f.type);
  return false;
}

}  // namespace

void FrameReader::Feed(const std::uint8_t* data, std::size_t size) {
  // After a bad frame nobody can tell where the next one starts, so the reader stays bad and drops
  // whatever follows.
  if (!bad_.empty()) return;
  // Consumed bytes are removed here and not in Next. An emptied buffer is simply cleared;
  // otherwise the rest moves to the front only after more than 64 KiB were consumed, so that small
  // frames do not each cost a move.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 64 * 1024) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), data, data + size);
}

FrameReader::Result FrameReader::Next(Frame& frame, std::string& error) {
  if (!bad_.empty()) {
    error = bad_;
    return Result::kBad;
  }
  const std::size_t have = buffer_.size() - start_;
  if (have < kHeaderBytes) return Result::kNeedMore;
  const std::uint8_t* p = buffer_.data() + start_;
  const std::uint32_t body = Get32(p);
  // limit_ can only lower the cap; 0 means that kMaxBodyBytes alone applies.
  const std::size_t cap = limit_ != 0 && limit_ < kMaxBodyBytes ? limit_ : kMaxBodyBytes;
  // Judged as soon as the header is in, so that an oversized body is never waited for or
  // collected. A body holds at least its type byte, hence 0 is bad too.
  if (body == 0 || body > cap) {
    bad_ = "frame length " + std::to_string(body) + " outside 1.." + std::to_string(cap);
    error = bad_;
    return Result::kBad;
  }
  // The type is checked with the first byte of the body, before the rest has come.
  if (have < kHeaderBytes + 1) return Result::kNeedMore;
  if (!KnownType(p[kHeaderBytes])) {
    bad_ = "unknown frame type " + std::to_string(p[kHeaderBytes]);
    error = bad_;
    return Result::kBad;
  }
  if (have < kHeaderBytes + body) return Result::kNeedMore;
  frame.type = static_cast<FrameType>(p[kHeaderBytes]);
  // A copy, so the frame stays valid when Feed moves the buffer. A body of 5 bytes gives a payload
  // of 4.
  frame.payload.assign(p + kHeaderBytes + 1, p + kHeaderBytes + body);
  start_ += kHeaderBytes + body;
  return Result::kFrame;
}

void AppendHello(const Hello& h, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kHello, out);
  out.insert(out.end(), kMagic, kMagic + 4);
  Put16(out, h.version);
  Put16(out, h.simulator_code);
  out.push_back(h.flags);
  out.insert(out.end(), h.challenge, h.challenge + kChallengeBytes);
  Finish(at, out);
}

void AppendLogin(const Login& l, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kLogin, out);
  out.insert(out.end(), kMagic, kMagic + 4);
  Put16(out, l.version);
  Put16(out, l.rate_hz);
  out.insert(out.end(), l.challenge, l.challenge + kChallengeBytes);
  out.insert(out.end(), l.proof, l.proof + kProofBytes);
  Finish(at, out);
}

void AppendWelcome(const Welcome& w, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kWelcome, out);
  out.insert(out.end(), w.proof, w.proof + kProofBytes);
  Finish(at, out);
}

// The argument is evaluated first, so Begin has added its bytes before Finish measures the buffer.
void AppendEmpty(FrameType type, std::vector<std::uint8_t>& out) { Finish(Begin(type, out), out); }

void AppendSubscribe(const std::vector<Range>& ranges, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kSubscribe, out);
  // The count has 16 bits on the wire, and ParseSubscribe refuses more than kMaxRanges: callers
  // have to stay within that.
  Put16(out, static_cast<std::uint32_t>(ranges.size()));
  for (const Range& r : ranges) PutRange(out, r);
  Finish(at, out);
}

std::size_t UpdateBodyBytes(const std::vector<Range>& ranges) {
  // Type, send time and count, then 4 bytes and the data for each range. This is the length Finish
  // writes, without the header: widths 2 and 8 give 7 + 6 + 12 = 25. It must change along with
  // AppendUpdate.
  std::size_t n = 1 + 4 + 2;
  for (const Range& r : ranges) n += 4 + r.width;
  return n;
}

void AppendUpdate(const std::vector<Range>& ranges, const std::uint8_t* area,
                  std::vector<std::uint8_t>& out, std::uint32_t sent_ms) {
  const std::size_t at = Begin(FrameType::kUpdate, out);
  // Low half first, which makes the four bytes Get32 reads back.
  Put16(out, sent_ms & 0xFFFF);
  Put16(out, sent_ms >> 16);
  Put16(out, static_cast<std::uint32_t>(ranges.size()));
  for (const Range& r : ranges) {
    PutRange(out, r);
    // `area` points to the start of the whole area, so the range's offset applies directly.
    out.insert(out.end(), area + r.offset, area + r.offset + r.width);
  }
  Finish(at, out);
}

void AppendHeartbeat(std::uint32_t sent_ms, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kHeartbeat, out);
  Put16(out, sent_ms & 0xFFFF);
  Put16(out, sent_ms >> 16);
  Finish(at, out);
}

void AppendWrite(const Chunk& w, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kWrite, out);
  PutRange(out, w.range);
  // The bytes must be as many as the range's width: ParseWrite refuses the frame otherwise.
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  Finish(at, out);
}

void AppendRefused(const Range& r, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kRefused, out);
  PutRange(out, r);
  Finish(at, out);
}

void AppendBye(const std::string& reason, std::vector<std::uint8_t>& out) {
  const std::size_t at = Begin(FrameType::kBye, out);
  // Cut here because ParseBye refuses a longer reason altogether.
  const std::size_t n = std::min(reason.size(), kMaxReasonBytes);
  out.insert(out.end(), reason.begin(), reason.begin() + static_cast<std::ptrdiff_t>(n));
  Finish(at, out);
}

bool ParseHello(const Frame& f, Hello& h, std::string& error) {
  if (!CheckType(f, FrameType::kHello, error)) return false;
  const auto& p = f.payload;
  if (p.size() < 4 + 2) return Fail(error, f.type, "too short");
  if (std::memcmp(p.data(), kMagic, 4) != 0) return Fail(error, f.type, "not a Zerafin server");
  Hello out;
  // The version is judged before the full length, so that a hello of another version, whose length
  // may differ, is reported as a version mismatch and not as a wrong length.
  out.version = static_cast<std::uint16_t>(Get16(p.data() + 4));
  if (out.version != kProtocolVersion) {
    error = "the server speaks protocol version " + std::to_string(out.version) +
            " and this cockpit " + std::to_string(kProtocolVersion) +
            ": run the same zerafinSIM release on both PCs";
    return false;
  }
  // Magic at 0, version at 4, simulator code at 6, flags at 8, challenge from 9.
  if (p.size() != 4 + 2 + 2 + 1 + kChallengeBytes) return Fail(error, f.type, "wrong length");
  out.simulator_code = static_cast<std::uint16_t>(Get16(p.data() + 6));
  out.flags = p[8];
  std::memcpy(out.challenge, p.data() + 9, kChallengeBytes);
  h = out;
  return true;
}

bool ParseLogin(const Frame& f, Login& l, std::string& error) {
  if (!CheckType(f, FrameType::kLogin, error)) return false;
  const auto& p = f.payload;
  if (p.size() < 4 + 2) return Fail(error, f.type, "too short");
  if (std::memcmp(p.data(), kMagic, 4) != 0) return Fail(error, f.type, "not a Zerafin client");
  Login out;
  out.version = static_cast<std::uint16_t>(Get16(p.data() + 4));
  if (out.version != kProtocolVersion) {
    error = "the cockpit speaks protocol version " + std::to_string(out.version) +
            " and this server " + std::to_string(kProtocolVersion) +
            ": run the same zerafinSIM release on both PCs";
    return false;
  }
  // Magic, version and rate take the first 8 bytes; the challenge and then the proof fill the
  // rest.
  if (p.size() != 4 + 2 + 2 + kChallengeBytes + kProofBytes) {
    return Fail(error, f.type, "wrong length");
  }
  out.rate_hz = static_cast<std::uint16_t>(Get16(p.data() + 6));
  if (out.rate_hz < 1 || out.rate_hz > 1000) return Fail(error, f.type, "rate outside 1..1000");
  std::memcpy(out.challenge, p.data() + 8, kChallengeBytes);
  std::memcpy(out.proof, p.data() + 8 + kChallengeBytes, kProofBytes);
  l = out;
  return true;
}

bool ParseWelcome(const Frame& f, Welcome& w, std::string& error) {
  if (!CheckType(f, FrameType::kWelcome, error)) return false;
  // Only the length is judged here; whether the proof is right is for CheckProof to say.
  if (f.payload.size() != kProofBytes) return Fail(error, f.type, "wrong length");
  std::memcpy(w.proof, f.payload.data(), kProofBytes);
  return true;
}

bool ParseSubscribe(const Frame& f, std::vector<Range>& ranges, std::string& error) {
  if (!CheckType(f, FrameType::kSubscribe, error)) return false;
  const auto& p = f.payload;
  if (p.size() < 2) return Fail(error, f.type, "too short");
  const std::size_t count = Get16(p.data());
  if (count > kMaxRanges) return Fail(error, f.type, "too many ranges");
  // Exact, so that the loop below cannot read past the payload: 3 ranges need 14 bytes. A count of
  // 0 is accepted and gives an empty list.
  if (p.size() != 2 + 4 * count) return Fail(error, f.type, "wrong length");
  std::vector<Range> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Range r = GetRange(p.data() + 2 + 4 * i);
    if (!RangeOk(r.offset, r.width)) return Fail(error, f.type, "range past the area");
    out.push_back(r);
  }
  ranges = std::move(out);
  return true;
}

bool ParseUpdate(const Frame& f, std::vector<Chunk>& chunks, std::string& error,
                 std::uint32_t* sent_ms) {
  if (!CheckType(f, FrameType::kUpdate, error)) return false;
  const auto& p = f.payload;
  if (p.size() < 4 + 2) return Fail(error, f.type, "too short");
  const std::size_t count = Get16(p.data() + 4);
  if (count > kMaxRanges) return Fail(error, f.type, "too many ranges");
  std::vector<Chunk> out;
  out.reserve(count);
  std::size_t at = 4 + 2;
  for (std::size_t i = 0; i < count; ++i) {
    // `at` never passes the payload's end, because each advance follows a check of the bytes left;
    // that keeps these subtractions from wrapping.
    if (p.size() - at < 4) return Fail(error, f.type, "truncated range");
    Chunk c;
    c.range = GetRange(p.data() + at);
    at += 4;
    if (!RangeOk(c.range.offset, c.range.width)) return Fail(error, f.type, "range past the area");
    // Checked before the bytes are copied. CockpitCopy::Update relies on this and on the range
    // check above, as it indexes by offset and width without checks of its own.
    if (p.size() - at < c.range.width) return Fail(error, f.type, "truncated bytes");
    c.bytes.assign(p.data() + at, p.data() + at + c.range.width);
    at += c.range.width;
    out.push_back(std::move(c));
  }
  // The ranges have to use up the payload exactly; leftover bytes mean that the count and the
  // contents disagree.
  if (at != p.size()) return Fail(error, f.type, "bytes after the last range");
  chunks = std::move(out);
  // Callers with no use for the send time may pass null.
  if (sent_ms != nullptr) *sent_ms = Get32(p.data());
  return true;
}

bool ParseHeartbeat(const Frame& f, std::uint32_t& sent_ms, std::string& error) {
  if (!CheckType(f, FrameType::kHeartbeat, error)) return false;
  if (f.payload.size() != 4) return Fail(error, f.type, "wrong length");
  sent_ms = Get32(f.payload.data());
  return true;
}

bool ParseWrite(const Frame& f, Chunk& w, std::string& error) {
  if (!CheckType(f, FrameType::kWrite, error)) return false;
  const auto& p = f.payload;
  if (p.size() < 4) return Fail(error, f.type, "too short");
  const Range r = GetRange(p.data());
  if (!RangeOk(r.offset, r.width)) return Fail(error, f.type, "range past the area");
  // CockpitCopy::Handle splits longer writes by the same limit before they are sent.
  if (r.width > kMaxWriteBytes) return Fail(error, f.type, "write too long");
  if (p.size() != 4 + r.width) return Fail(error, f.type, "wrong length");
  w.range = r;
  w.bytes.assign(p.begin() + 4, p.end());
  return true;
}

bool ParseRefused(const Frame& f, Range& range, std::string& error) {
  if (!CheckType(f, FrameType::kRefused, error)) return false;
  if (f.payload.size() != 4) return Fail(error, f.type, "wrong length");
  const Range r = GetRange(f.payload.data());
  if (!RangeOk(r.offset, r.width)) return Fail(error, f.type, "range past the area");
  range = r;
  return true;
}

bool ParseBye(const Frame& f, std::string& reason, std::string& error) {
  if (!CheckType(f, FrameType::kBye, error)) return false;
  if (f.payload.size() > kMaxReasonBytes) return Fail(error, f.type, "reason too long");
  std::string out;
  for (std::uint8_t c : f.payload) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  reason = std::move(out);
  return true;
}

// Sorted by offset, a range can only touch or overlap the last one put out, so a single pass is
// enough. The result is in ascending order with a gap between neighbours.
std::vector<Range> MergeRanges(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.offset < b.offset; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    // Adjacent ranges join as well: {0, 4} and {4, 4} become {0, 8}.
    if (!out.empty() && r.offset <= out.back().offset + out.back().width) {
      // The larger end counts, since a range may lie inside the one before: {0, 10} followed by
      // {2, 3} stays {0, 10}.
      const std::uint32_t end = std::max(out.back().offset + out.back().width, r.offset + r.width);
      out.back().width = end - out.back().offset;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace net
