#pragma once
// Who may use a network server: address blocks (--allow) and a shared key (--key-file).

#include <chrono>
#include <cstdint>
#include <cstdio>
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
void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]);
void MakeProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
               std::uint8_t (&proof)[kProofBytes]);
// Constant-time check of a client's proof.
bool CheckProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
                const std::uint8_t (&proof)[kProofBytes]);

}  // namespace net
