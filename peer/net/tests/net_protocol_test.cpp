/*
 * Sends every encoder's bytes back through FrameReader and the parsers, and checks that broken
 * input is turned down with a reason naming the fault. ReadAll is the path from raw bytes to
 * frames; Raw makes streams whose header need not agree with the body. Faults are split by layer:
 * the reader judges lengths and types, while the parsers get hand-made frames with no reader in
 * between. Reasons are compared as substrings, so a change to the codec has to keep the wording
 * asserted here.
 */
#include "peer/net/net_protocol.h"

#include <gtest/gtest.h>

#include <array>

namespace net {
namespace {

// Feeds `bytes` one at a time and collects every frame, so each frame crosses a feed boundary.
std::vector<Frame> ReadAll(const std::vector<std::uint8_t>& bytes, std::string& error,
                           FrameReader::Result& last) {
  FrameReader reader;
  std::vector<Frame> frames;
  last = FrameReader::Result::kNeedMore;
  for (std::uint8_t b : bytes) {
    reader.Feed(&b, 1);
    // Drains the reader after each byte; the loop ends on kNeedMore or kBad, and `last` keeps
    // which.
    Frame f;
    while ((last = reader.Next(f, error)) == FrameReader::Result::kFrame) frames.push_back(f);
    // Stops at the first bad frame: the frames before it are still returned and the rest of
    // `bytes` is not fed.
    if (last == FrameReader::Result::kBad) break;
  }
  return frames;
}

TEST(NetProtocol, EveryFrameRoundTripsThroughAByteByByteReader) {
  std::array<std::uint8_t, kAreaEnd> area{};
  // Seven is odd, so the pattern runs through all 256 values before it repeats and a read from a
  // nearby wrong offset shows: byte 0x0351 holds 0x37.
  for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<std::uint8_t>(i * 7);
  Hello hello{kProtocolVersion, 9, kFlagKeyRequired, {}};
  hello.challenge[31] = 0xAB;
  Login login{kProtocolVersion, 60, {}, {}};
  login.challenge[0] = 0xEF;
  login.proof[0] = 0xCD;
  Welcome welcome;
  welcome.proof[31] = 0x5A;
  // The last two are the limits: the single byte at 0xFFFF and the whole area, which also overlaps
  // the other three.
  const std::vector<Range> ranges = {{0x0350, 2}, {0x3304, 4}, {0xFFFF, 1}, {0, kAreaEnd}};
  const Chunk write{{0x0330, 2}, {0x12, 0x34}};

  std::vector<std::uint8_t> wire;
  AppendHello(hello, wire);
  AppendLogin(login, wire);
  AppendWelcome(welcome, wire);
  AppendSubscribe(ranges, wire);
  AppendUpdate(ranges, area.data(), wire, 0xA1B2C3D4);
  AppendWrite(write, wire);
  AppendRefused(write.range, wire);
  AppendBye("key refused", wire);
  AppendHeartbeat(0x01020304, wire);

  std::string error;
  FrameReader::Result last;
  // The order of the Append calls fixes the index of each frame below. kNeedMore at the end means
  // the reader met no bad header.
  const std::vector<Frame> f = ReadAll(wire, error, last);
  ASSERT_EQ(f.size(), 9u) << error;
  EXPECT_EQ(last, FrameReader::Result::kNeedMore);

  Hello h;
  ASSERT_TRUE(ParseHello(f[0], h, error)) << error;
  EXPECT_EQ(h.simulator_code, 9);
  EXPECT_EQ(h.flags, kFlagKeyRequired);
  EXPECT_EQ(h.challenge[31], 0xAB);
  Login l;
  ASSERT_TRUE(ParseLogin(f[1], l, error)) << error;
  EXPECT_EQ(l.rate_hz, 60);
  EXPECT_EQ(l.challenge[0], 0xEF);
  EXPECT_EQ(l.proof[0], 0xCD);
  Welcome wl;
  ASSERT_TRUE(ParseWelcome(f[2], wl, error)) << error;
  EXPECT_EQ(wl.proof[31], 0x5A);
  std::vector<Range> got;
  ASSERT_TRUE(ParseSubscribe(f[3], got, error)) << error;
  // Order and overlaps come back as sent: the codec neither sorts nor merges.
  EXPECT_EQ(got, ranges);
  std::vector<Chunk> chunks;
  std::uint32_t sent = 0;
  ASSERT_TRUE(ParseUpdate(f[4], chunks, error, &sent)) << error;
  EXPECT_EQ(sent, 0xA1B2C3D4u);
  ASSERT_EQ(chunks.size(), ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(chunks[i].range, ranges[i]);
    ASSERT_EQ(chunks[i].bytes.size(), ranges[i].width);
    // The last byte shows that the full width was copied from the range's own offset: for {0x3304,
    // 4} it is area[0x3307], which holds 0x31.
    EXPECT_EQ(chunks[i].bytes.back(), area[ranges[i].offset + ranges[i].width - 1]);
  }
  Chunk w;
  ASSERT_TRUE(ParseWrite(f[5], w, error)) << error;
  EXPECT_EQ(w.range, write.range);
  EXPECT_EQ(w.bytes, write.bytes);
  Range refused;
  ASSERT_TRUE(ParseRefused(f[6], refused, error)) << error;
  EXPECT_EQ(refused, write.range);
  std::string reason;
  ASSERT_TRUE(ParseBye(f[7], reason, error)) << error;
  EXPECT_EQ(reason, "key refused");
  ASSERT_TRUE(ParseHeartbeat(f[8], sent, error)) << error;
  EXPECT_EQ(sent, 0x01020304u);
}

// A little-endian length followed by `body`, with no check that they agree, so a test can claim
// any length. Raw(81921, ...) starts with 01 40 01 00.
std::vector<std::uint8_t> Raw(std::uint32_t length, std::vector<std::uint8_t> body) {
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The stream itself is bad: the reader refuses it from the header, before waiting for a body.
TEST(NetProtocol, BadStreamsAreRefusedAtTheHeader) {
  // The length counts the type byte, so 1 is the least a frame can have. The oversized and huge
  // cases bring a single body byte, so a reader that waited for the rest would answer kNeedMore
  // and fail here.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"zero length", Raw(0, {}), "frame length 0"},
      {"oversized", Raw(kMaxBodyBytes + 1, {5}), "frame length 81921"},
      {"huge", Raw(0xFFFFFFFF, {5}), "frame length 4294967295"},
      {"unknown type", Raw(3, {42, 0, 0}), "unknown frame type 42"},
      {"type zero", Raw(1, {0}), "unknown frame type 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    FrameReader::Result last;
    EXPECT_TRUE(ReadAll(c.bytes, error, last).empty()) << c.name;
    EXPECT_EQ(last, FrameReader::Result::kBad) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  // Before the login the cap is the handshake's: a long frame is refused from its header, so
  // nobody without the key makes the server hold 80 KiB for them.
  FrameReader reader;
  // The cap is set before any byte is fed. Only one of the 257 announced bytes follows, so the
  // refusal cannot depend on a whole frame.
  reader.Limit(kMaxLoginBodyBytes);
  const std::vector<std::uint8_t> big = Raw(kMaxLoginBodyBytes + 1, {2});
  reader.Feed(big.data(), big.size());
  Frame f;
  std::string error;
  EXPECT_EQ(reader.Next(f, error), FrameReader::Result::kBad);
  EXPECT_NE(error.find("frame length 257 outside 1..256"), std::string::npos) << error;
}

// The frame is whole but its payload is wrong: the decoder says why and writes nothing.
TEST(NetProtocol, MalformedPayloadsAreRefused) {
  auto frame = [](FrameType t, std::vector<std::uint8_t> p) { return Frame{t, std::move(p)}; };
  std::vector<std::uint8_t> good_hello;
  AppendHello(Hello{}, good_hello);
  std::vector<std::uint8_t> hello_payload(good_hello.begin() + 5, good_hello.end());
  std::vector<std::uint8_t> wrong_magic = hello_payload;
  wrong_magic[0] = 'X';
  std::vector<std::uint8_t> wrong_version = hello_payload;
  wrong_version[4] = 1;  // an older release's server
  // It is shorter than the current login, yet the expected answer is the version: ParseLogin has
  // to compare versions before lengths, or an old cockpit would hear only of a wrong length.
  std::vector<std::uint8_t> old_login = {'Z', 'R', 'F', 'N', 1, 0, 60, 0};
  old_login.resize(old_login.size() + kProofBytes);  // the older release's login: no challenge

  // Payload numbers are little-endian. `subscribe count` announces 2 ranges and brings one;
  // `subscribe too many` announces 0x0401 = 1025 and brings none, so the count is judged before
  // the size. `update truncated` has a stamp, a count of 1, offset 0x0350 and width 4, then only
  // two bytes.
  struct Case {
    const char* name;
    Frame frame;
    const char* reason;
  } cases[] = {
      {"hello magic", frame(FrameType::kHello, wrong_magic), "not a Zerafin server"},
      {"hello version", frame(FrameType::kHello, wrong_version),
       "the server speaks protocol version 1 and this cockpit 2"},
      {"hello short", frame(FrameType::kHello, {'Z', 'R', 'F', 'N', 2, 0, 6}), "wrong length"},
      {"login version", frame(FrameType::kLogin, old_login),
       "the cockpit speaks protocol version 1 and this server 2"},
      {"welcome short", frame(FrameType::kWelcome, {1, 2, 3}), "wrong length"},
      {"subscribe count", frame(FrameType::kSubscribe, {2, 0, 0x50, 0x03, 2, 0}), "wrong length"},
      {"subscribe too many", frame(FrameType::kSubscribe, {0x01, 0x04}), "too many ranges"},
      {"subscribe past area", frame(FrameType::kSubscribe, {1, 0, 0xFF, 0xFF, 2, 0}),
       "range past the area"},
      {"update truncated", frame(FrameType::kUpdate, {7, 7, 7, 7, 1, 0, 0x50, 0x03, 4, 0, 1, 2}),
       "truncated bytes"},
      {"update trailing", frame(FrameType::kUpdate, {7, 7, 7, 7, 0, 0, 9}),
       "bytes after the last range"},
      {"update short", frame(FrameType::kUpdate, {0, 0, 0, 0, 0}), "too short"},
      {"write length", frame(FrameType::kWrite, {0x30, 0x03, 2, 0, 1}), "wrong length"},
      {"write too long", frame(FrameType::kWrite, {0, 0, 0, 0x10}), "write too long"},
      {"bye too long", frame(FrameType::kBye, std::vector<std::uint8_t>(kMaxReasonBytes + 1, 'a')),
       "reason too long"},
      {"wrong type", frame(FrameType::kPing, {}), "expected a update frame"},
  };
  for (const Case& c : cases) {
    std::string error;
    bool ok = true;
    Hello h;
    Login l;
    Welcome wl;
    // Starts with one entry, so a refused subscription that cleared or extended the list would
    // show.
    std::vector<Range> r = {{1, 1}};
    std::vector<Chunk> chunks;
    Chunk w;
    std::string reason = "unchanged";
    switch (c.frame.type) {
      case FrameType::kHello: ok = ParseHello(c.frame, h, error); break;
      case FrameType::kLogin: ok = ParseLogin(c.frame, l, error); break;
      case FrameType::kWelcome: ok = ParseWelcome(c.frame, wl, error); break;
      case FrameType::kSubscribe: ok = ParseSubscribe(c.frame, r, error); break;
      case FrameType::kWrite: ok = ParseWrite(c.frame, w, error); break;
      case FrameType::kBye: ok = ParseBye(c.frame, reason, error); break;
      // The ping lands here too, which is how ParseUpdate comes to see a wrong type.
      default: ok = ParseUpdate(c.frame, chunks, error); break;
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(r.size(), 1u) << c.name;
    EXPECT_TRUE(chunks.empty()) << c.name;
    EXPECT_EQ(reason, "unchanged") << c.name;
  }
}

// Ranges merge when they overlap or touch, and the result is sorted by offset. 0x0350 + 2 = 0x0352
// touches the next range, giving width 4; 0x3300 + 6 = 0x3306 runs into the range at 0x3304, which
// ends at 0x3308, giving width 8; 0x1000 stays alone.
TEST(NetProtocol, MergeRangesJoinsOverlapsAndNeighbours) {
  EXPECT_EQ(MergeRanges({{0x3304, 4}, {0x0350, 2}, {0x0352, 2}, {0x3300, 6}, {0x1000, 1}}),
            (std::vector<Range>{{0x0350, 4}, {0x1000, 1}, {0x3300, 8}}));
  EXPECT_TRUE(MergeRanges({}).empty());
}

}  // namespace
}  // namespace net
