#pragma once
// The network protocol between a zerafinSIM that serves its data area (`--listen`, `relay`) and a
// cockpit zerafinSIM that copies it (`--connect`). Pure code: frames in and out of byte buffers,
// every length checked against its cap before anything is read. docs/network.md describes it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

inline constexpr std::uint16_t kProtocolVersion = 2;
inline constexpr char kMagic[4] = {'Z', 'R', 'F', 'N'};

// A frame: a 4-byte little-endian length, then that many bytes of body. The body's first byte is
// the frame type, the rest its payload.
inline constexpr std::size_t kHeaderBytes = 4;
inline constexpr std::size_t kMaxBodyBytes = 80 * 1024;  // a whole-area update fits, split or not
// What a body may carry besides its seal (a sequence number and a MAC, 40 bytes after the login).
inline constexpr std::size_t kMaxPlainBodyBytes = kMaxBodyBytes - 40;
// Before the login only the short frames of the handshake are read.
inline constexpr std::size_t kMaxLoginBodyBytes = 256;
inline constexpr std::size_t kMaxRanges = 1024;           // ranges in one subscribe or update
inline constexpr std::size_t kMaxWriteBytes = 1024;       // bytes of one write
inline constexpr std::size_t kMaxReasonBytes = 200;       // text of a bye
inline constexpr std::size_t kChallengeBytes = 32;
inline constexpr std::size_t kProofBytes = 32;
inline constexpr std::uint32_t kAreaEnd = 0x10000;        // offset + width never passes it

enum class FrameType : std::uint8_t {
  kHello = 1,      // server -> client, first: version, simulator code, flags, challenge
  kLogin = 2,      // client -> server, first: version, rate, its challenge, proof of the key
  kWelcome = 3,    // server -> client: the login is accepted, with the server's proof
  kSubscribe = 4,  // client -> server: the ranges to send, replacing the earlier ones
  kUpdate = 5,     // server -> client: new bytes of subscribed ranges
  kWrite = 6,      // client -> server: bytes a display wrote
  kRefused = 7,    // server -> client: a write the server does not apply
  kPing = 8,       // either way, when nothing else has been sent for a while
  kBye = 9,        // either way, last: why the connection ends
  kHeartbeat = 10, // server -> client: nothing changed, and what the client has is current
};

inline constexpr std::uint8_t kFlagKeyRequired = 1;
inline constexpr std::uint8_t kFlagWritesAllowed = 2;

struct Frame {
  FrameType type = FrameType::kPing;
  std::vector<std::uint8_t> payload;
};

// Cuts a byte stream into frames. A length of 0 or above kMaxBodyBytes, or an unknown type, is a
// bad stream: the reader stops there for good, with the reason.
class FrameReader {
 public:
  enum class Result { kFrame, kNeedMore, kBad };
  // A lower cap on the body's length (the handshake's frames are short); 0: kMaxBodyBytes.
  void Limit(std::size_t max_body) { limit_ = max_body; }
  void Feed(const std::uint8_t* data, std::size_t size);
  Result Next(Frame& frame, std::string& error);
  std::size_t Buffered() const { return buffer_.size() - start_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::size_t limit_ = 0;
  std::string bad_;
};

struct Hello {
  std::uint16_t version = kProtocolVersion;
  std::uint16_t simulator_code = 0;
  std::uint8_t flags = 0;
  std::uint8_t challenge[kChallengeBytes] = {};
};

struct Login {
  std::uint16_t version = kProtocolVersion;
  std::uint16_t rate_hz = 60;
  std::uint8_t challenge[kChallengeBytes] = {};
  std::uint8_t proof[kProofBytes] = {};  // all zero when the server wants no key
};

struct Welcome {
  std::uint8_t proof[kProofBytes] = {};  // all zero when the server has no key
};

// A range of the data area: offset + width <= kAreaEnd, width >= 1.
struct Range {
  std::uint32_t offset = 0;
  std::uint32_t width = 0;
  bool operator==(const Range&) const = default;
};

struct Chunk {
  Range range;
  std::vector<std::uint8_t> bytes;  // range.width of them
};

// Encoders: append one whole frame (header and body) to `out`.
void AppendHello(const Hello& hello, std::vector<std::uint8_t>& out);
void AppendLogin(const Login& login, std::vector<std::uint8_t>& out);
void AppendWelcome(const Welcome& welcome, std::vector<std::uint8_t>& out);
void AppendEmpty(FrameType type, std::vector<std::uint8_t>& out);  // ping, heartbeat
void AppendSubscribe(const std::vector<Range>& ranges, std::vector<std::uint8_t>& out);
// One update of chunks whose bytes lie in `area` (kAreaEnd bytes) at their offsets.
// `sent_ms` is the sender's steady clock in milliseconds (mod 2^32) when it sent the frame:
// the receiver tells a late frame from a fresh one by it.
void AppendUpdate(const std::vector<Range>& ranges, const std::uint8_t* area,
                  std::vector<std::uint8_t>& out, std::uint32_t sent_ms = 0);
void AppendHeartbeat(std::uint32_t sent_ms, std::vector<std::uint8_t>& out);
void AppendWrite(const Chunk& write, std::vector<std::uint8_t>& out);
void AppendRefused(const Range& range, std::vector<std::uint8_t>& out);
void AppendBye(const std::string& reason, std::vector<std::uint8_t>& out);

// Decoders of a frame's payload: false with a reason when it is malformed, and nothing written.
bool ParseHello(const Frame& frame, Hello& hello, std::string& error);
bool ParseLogin(const Frame& frame, Login& login, std::string& error);
bool ParseWelcome(const Frame& frame, Welcome& welcome, std::string& error);
bool ParseSubscribe(const Frame& frame, std::vector<Range>& ranges, std::string& error);
bool ParseUpdate(const Frame& frame, std::vector<Chunk>& chunks, std::string& error,
                 std::uint32_t* sent_ms = nullptr);
bool ParseHeartbeat(const Frame& frame, std::uint32_t& sent_ms, std::string& error);
bool ParseWrite(const Frame& frame, Chunk& write, std::string& error);
bool ParseRefused(const Frame& frame, Range& range, std::string& error);
bool ParseBye(const Frame& frame, std::string& reason, std::string& error);

// Bytes an update of these ranges takes on the wire, so a sender can split before the cap.
std::size_t UpdateBodyBytes(const std::vector<Range>& ranges);

// Sorts ranges and merges those that overlap or touch.
std::vector<Range> MergeRanges(std::vector<Range> ranges);

}  // namespace net
