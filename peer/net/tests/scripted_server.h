#pragma once
// A server's side of one connection for the client's tests, by the protocol's own encoders and
// the key's primitives: hello, login read back, welcome, sealed updates.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_protocol.h"

namespace net {

// The server's side of one connection, by the protocol's own encoders and the key's primitives.
struct ScriptedServer {
  std::optional<Key> key;
  Challenges challenges;
  std::optional<FrameSealer> sealer;
  std::optional<FrameOpener> opener;
  FrameReader reader;
  Login login;

  std::vector<std::uint8_t> Hello(std::uint8_t flags) {
    net::Hello h;
    h.simulator_code = 0x1234;
    h.flags = flags;
    MakeChallenge(h.challenge);
    std::memcpy(challenges.server, h.challenge, kChallengeBytes);
    std::vector<std::uint8_t> out;
    AppendHello(h, out);
    return out;
  }
  // The client's frames (opened once the login is in).
  std::vector<Frame> Read(const std::vector<std::uint8_t>& bytes) {
    reader.Feed(bytes.data(), bytes.size());
    std::vector<Frame> frames;
    Frame f;
    std::string error;
    while (reader.Next(f, error) == FrameReader::Result::kFrame) {
      if (opener) {
        EXPECT_TRUE(opener->Open(f, error)) << error;
      }
      if (f.type == FrameType::kLogin) {
        EXPECT_TRUE(ParseLogin(f, login, error)) << error;
        std::memcpy(challenges.client, login.challenge, kChallengeBytes);
        const SessionKeys keys = MakeSessionKeys(key ? *key : Key{}, challenges);
        opener.emplace(keys.client_to_server);
        sealer.emplace(keys.server_to_client);
      }
      frames.push_back(f);
    }
    return frames;
  }
  // The last frame before the seals.
  std::vector<std::uint8_t> Welcome(const std::optional<Key>& proving) {
    net::Welcome w;
    if (proving) MakeProof(*proving, Role::kServer, challenges, w.proof);
    std::vector<std::uint8_t> out;
    AppendWelcome(w, out);
    return out;
  }
  std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> frame) {
    sealer->Seal(frame, 0);
    return frame;
  }
  // An update of `width` bytes at `offset`: `value`, then zeros.
  std::vector<std::uint8_t> Update(std::uint32_t offset, std::uint8_t value, std::uint32_t sent_ms,
                                   std::uint32_t width = 1) {
    std::vector<std::uint8_t> area(kAreaEnd, 0);
    area[offset] = value;
    std::vector<std::uint8_t> out;
    AppendUpdate({Range{offset, width}}, area.data(), out, sent_ms);
    return Sealed(out);
  }
};

}  // namespace net
