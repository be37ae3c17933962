// Proofs of the key, session keys and the seal of each frame after the login, all made of the
// platform's keyed hash (net_key_platform: platform/posix/net_key_sodium.cpp,
// platform/win32/net_key_win32.cpp).
#include <cstring>

#include "peer/net/net_access.h"

namespace net {
namespace {

// Each use of the key has a label of its own, so no output can stand in for another.
constexpr char kClientProof[] = "zerafin 2 client proof";
// The two proofs differ in label, so a peer cannot answer a proof by sending the same bytes back.
constexpr char kServerProof[] = "zerafin 2 server proof";
constexpr char kClientToServer[] = "zerafin 2 client to server";
constexpr char kServerToClient[] = "zerafin 2 server to client";

// Both challenges go into the hash, server's first on either side, so the result holds for one
// connection only. For the client proof the input is 23 + 32 + 32 = 87 bytes.
void Bound(const Key& key, const char* label, const Challenges& c, std::uint8_t (&out)[kMacBytes]) {
  // The label with its terminating zero: no label is the start of another.
  KeyedHash(key.bytes,
            {{reinterpret_cast<const std::uint8_t*>(label), std::strlen(label) + 1},
             {c.server, kChallengeBytes},
             {c.client, kChallengeBytes}},
            out);
}

// Least significant byte first, whatever the machine's own order: 258 is stored as 2, 1 and six
// zeros.
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Goes through all the bytes even after a difference, so the time taken does not tell how many
// leading bytes matched.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < size; ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

// `role` is the side whose proof it is, not the side calling: the server passes kClient to check a
// login and kServer to make its welcome.
void MakeProof(const Key& key, Role role, const Challenges& challenges,
               std::uint8_t (&proof)[kProofBytes]) {
  Bound(key, role == Role::kClient ? kClientProof : kServerProof, challenges, proof);
}

bool CheckProof(const Key& key, Role role, const Challenges& challenges,
                const std::uint8_t (&proof)[kProofBytes]) {
  std::uint8_t want[kProofBytes];
  MakeProof(key, role, challenges, want);
  const bool same = SameBytes(want, proof, kProofBytes);
  std::memset(want, 0, sizeof want);
  return same;
}

// One key for each direction, so a sealed frame sent back to its own sender does not pass there.
SessionKeys MakeSessionKeys(const Key& key, const Challenges& challenges) {
  SessionKeys keys;
  Bound(key, kClientToServer, challenges, keys.client_to_server.bytes);
  Bound(key, kServerToClient, challenges, keys.server_to_client.bytes);
  return keys;
}

// `at` is where the frame's header starts in `out`, and the frame must be the last thing in it, as
// the body is taken to run to the end. The number and the MAC are appended and the header's length
// rewritten: a 5-byte body becomes 5 + 8 + 32 = 45. The MAC leaves the header out.
void FrameSealer::Seal(std::vector<std::uint8_t>& out, std::size_t at) {
  std::uint8_t seq[8];
  Put64(seq, next_++);
  out.insert(out.end(), seq, seq + 8);
  const std::size_t body = at + kHeaderBytes;
  std::uint8_t mac[kMacBytes];
  KeyedHash(key_.bytes, {{seq, 8}, {out.data() + body, out.size() - body - 8}}, mac);
  out.insert(out.end(), mac, mac + kMacBytes);
  const std::uint32_t n = static_cast<std::uint32_t>(out.size() - body);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

// Undoes Seal on a frame already split into type and payload. On failure the payload and next_
// stay as they were.
bool FrameOpener::Open(Frame& frame, std::string& error) {
  auto& p = frame.payload;
  if (p.size() < kSealBytes) {
    error = "a frame without its MAC";
    return false;
  }
  const std::size_t plain = p.size() - kSealBytes;
  const std::uint8_t type = static_cast<std::uint8_t>(frame.type);
  std::uint8_t want[kMacBytes];
  // The pieces follow Seal's order: number, type byte, payload. The number lies behind the payload
  // but is hashed first.
  KeyedHash(key_.bytes, {{p.data() + plain, 8}, {&type, 1}, {p.data(), plain}}, want);
  if (!SameBytes(want, p.data() + plain + 8, kMacBytes)) {
    error = "a frame with a wrong MAC (altered on the way, or not from the key's holder)";
    return false;
  }
  // Read only once the MAC has matched, so the number is the one the sender sealed.
  const std::uint64_t seq = Get64(p.data() + plain);
  // The number must be exactly the next one, so a gap fails just as a repeat does.
  if (seq != next_) {
    error = "frame " + std::to_string(seq) + " where frame " + std::to_string(next_) +
            " was due (replayed or reordered)";
    return false;
  }
  ++next_;
  // Cuts the seal off, so the parsers see only the plain payload.
  p.resize(plain);
  return true;
}

}  // namespace net
