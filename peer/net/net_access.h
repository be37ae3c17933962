#pragma once
// Who may use a network server: address blocks (--allow) and a shared key (--key-file).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "peer/net/net_protocol.h"

namespace net {

// A block of addresses, IPv4 or IPv6: "192.168.1.0/24", "10.0.0.7" (a single address), "::1".
struct Cidr {
  bool v6 = false;
  std::uint8_t bytes[16] = {};
  int prefix = 0;
};

bool ParseCidr(const std::string& text, Cidr& cidr, std::string& error);

class AllowList {
 public:
  // Empty: loopback only (127.0.0.0/8 and ::1).
  bool Set(const std::vector<std::string>& blocks, std::string& error);
  // An address as text ("127.0.0.1", "::ffff:10.0.0.1"); IPv4 inside IPv6 counts as IPv4.
  bool Allows(const std::string& address) const;

 private:
  std::vector<Cidr> blocks_;
};

// Refusals ("zerafinSIM: refused NAME: WHY"), at most one line a second for each address and
// reason, so a sender knocking at a high rate fills no disk. `name` is address:port (or
// [address]:port); the rate is kept by address. Not thread-safe: one per serving thread.
class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RefusalLog(std::FILE* log) : log_(log) {}
  // True when the line was written.
  bool Note(const std::string& name, const std::string& why, Clock::time_point now = Clock::now());

 private:
  std::FILE* log_;
  std::map<std::string, Clock::time_point> times_;
};

inline constexpr std::size_t kKeyBytes = 32;
struct Key {
  std::uint8_t bytes[kKeyBytes] = {};
};

// The key of a key file: a hash of its contents (at least 16 bytes, at most 4096, trailing white
// space ignored). The file is a secret: its contents are never logged.
bool LoadKeyFile(const std::string& path, Key& key, std::string& error);
// The key of a key's text as a browser keeps it: the same hash of the same text a key file
// holds (trailing white space dropped, 16 to 4096 bytes); false with why, never quoting it.
bool KeyOfText(std::string text, Key& key, std::string& error);
void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]);

// The platform's keyed hash (HMAC-SHA-512 cut to 32 bytes, libsodium's crypto_auth) of the
// parts, one after the other, under a 32-byte key. The one primitive everything below is made of.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
};
inline constexpr std::size_t kMacBytes = 32;
void KeyedHash(const std::uint8_t (&key)[kKeyBytes], std::initializer_list<Bytes> parts,
               std::uint8_t (&out)[kMacBytes]);
// Equal bytes, compared in a time that does not depend on where they differ.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

// Both sides' challenges of one connection: every proof and session key is bound to them.
struct Challenges {
  std::uint8_t server[kChallengeBytes] = {};
  std::uint8_t client[kChallengeBytes] = {};
};
enum class Role { kClient, kServer };
// The proof that `role` holds the key: keyed over a label of the role and both challenges, so
// a proof is worth nothing on another connection or from the other side.
void MakeProof(const Key& key, Role role, const Challenges& challenges,
               std::uint8_t (&proof)[kProofBytes]);
bool CheckProof(const Key& key, Role role, const Challenges& challenges,
                const std::uint8_t (&proof)[kProofBytes]);

// The keys of the frames after the login, one for each direction. Without a key file the key is
// all zeros: the MACs then catch accidents only, not an attacker.
struct SessionKeys {
  Key client_to_server;
  Key server_to_client;
};
SessionKeys MakeSessionKeys(const Key& key, const Challenges& challenges);

// Frames after the login carry a sequence number (64 bits, from 0 in each direction) and a MAC
// over the sequence number, the type and the payload: kSealBytes more at the end of the body.
inline constexpr std::size_t kSealBytes = 8 + kMacBytes;
class FrameSealer {
 public:
  explicit FrameSealer(const Key& key) : key_(key) {}
  // Appends the seal to the last frame of `out` (which starts at `at`) and fixes its length.
  void Seal(std::vector<std::uint8_t>& out, std::size_t at);

 private:
  Key key_;
  std::uint64_t next_ = 0;
};
class FrameOpener {
 public:
  explicit FrameOpener(const Key& key) : key_(key) {}
  // Checks and strips a frame's seal; false with why (altered, replayed or reordered).
  bool Open(Frame& frame, std::string& error);

 private:
  Key key_;
  std::uint64_t next_ = 0;
};

}  // namespace net
