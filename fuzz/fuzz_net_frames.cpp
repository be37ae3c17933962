// The network frame reader, every payload decoder and the opener of sealed frames on arbitrary
// bytes: no crash, no read past the input, every frame a decoder accepts encodes back to the same
// bytes, and a frame the opener accepts is one the sealer made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_protocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A Frame holds its type apart from its payload, so the type byte is put back in front to give the
// body as it was sent.
std::vector<std::uint8_t> Body(const net::Frame& f) {
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(f.type)};
  out.insert(out.end(), f.payload.begin(), f.payload.end());
  return out;
}

// Drops the header that the Append functions write, leaving type byte and payload to compare with
// Body. The frame must hold at least kHeaderBytes bytes, or the start iterator passes the end.
std::vector<std::uint8_t> BodyOf(const std::vector<std::uint8_t>& frame) {
  return std::vector<std::uint8_t>(frame.begin() + net::kHeaderBytes, frame.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  net::FrameReader reader;
  // The first byte picks a cap (the login's or the protocol's) and whether frames are sealed
  // (under the all-zero key of a server without a key file); the stream follows.
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  ++data;
  --size;
  if (mode & 1) reader.Limit(net::kMaxLoginBodyBytes);
  const net::Key zero{};
  net::FrameOpener opener(zero);
  net::FrameSealer sealer(zero);
  // Two feeds, so frames also cross a feed boundary.
  reader.Feed(data, size / 2);
  net::Frame f;
  std::string error;
  int frames = 0;
  bool second = false;
  for (;;) {
    const auto r = reader.Next(f, error);
    if (r == net::FrameReader::Result::kBad) break;
    if (r == net::FrameReader::Result::kNeedMore) {
      if (second) break;
      reader.Feed(data + size / 2, size - size / 2);
      second = true;
      continue;
    }
    Check(f.payload.size() + 1 <= ((mode & 1) ? net::kMaxLoginBodyBytes : net::kMaxBodyBytes));
    ++frames;
    if (mode & 2) {
      const net::Frame sealed = f;
      if (!opener.Open(f, error)) break;
      // Accepted: the same frame sealed again with this sequence number gives the same bytes.
      std::vector<std::uint8_t> resealed = {0, 0, 0, 0, static_cast<std::uint8_t>(f.type)};
      resealed.insert(resealed.end(), f.payload.begin(), f.payload.end());
      sealer.Seal(resealed, 0);
      Check(BodyOf(resealed) == Body(sealed));
    }
    std::vector<std::uint8_t> again;
    switch (f.type) {
      case net::FrameType::kHello: {
        net::Hello h;
        if (net::ParseHello(f, h, error)) net::AppendHello(h, again);
        break;
      }
      case net::FrameType::kLogin: {
        net::Login l;
        if (net::ParseLogin(f, l, error)) net::AppendLogin(l, again);
        break;
      }
      case net::FrameType::kWelcome: {
        net::Welcome w;
        if (net::ParseWelcome(f, w, error)) net::AppendWelcome(w, again);
        break;
      }
      case net::FrameType::kSubscribe: {
        std::vector<net::Range> ranges;
        if (net::ParseSubscribe(f, ranges, error)) {
          net::AppendSubscribe(ranges, again);
          for (const net::Range& m : net::MergeRanges(ranges)) {
            Check(m.width >= 1 && m.offset + m.width <= net::kAreaEnd);
          }
        }
        break;
      }
      case net::FrameType::kUpdate: {
        std::vector<net::Chunk> chunks;
        if (net::ParseUpdate(f, chunks, error)) {
          std::vector<std::uint8_t> area(net::kAreaEnd);
          std::vector<net::Range> ranges;
          for (const net::Chunk& c : chunks) ranges.push_back(c.range);
          // Overlapping chunks cannot be re-encoded from one area; check the sizes only.
          Check(net::UpdateBodyBytes(ranges) == f.payload.size() + 1);
        }
        break;
      }
      case net::FrameType::kWrite: {
        net::Chunk w;
        if (net::ParseWrite(f, w, error)) net::AppendWrite(w, again);
        break;
      }
      case net::FrameType::kRefused: {
        net::Range range;
        if (net::ParseRefused(f, range, error)) net::AppendRefused(range, again);
        break;
      }
      case net::FrameType::kBye: {
        std::string reason;
        if (net::ParseBye(f, reason, error)) Check(reason.size() == f.payload.size());
        break;
      }
      default:
        break;
    }
    if (!again.empty()) Check(BodyOf(again) == Body(f));
    if (frames > 100000) break;
  }
  return 0;
}
