// The key with libsodium (Linux): SHA-256 of the key file, HMAC-SHA-512-256 (crypto_auth) of the
// challenge, compared in constant time by crypto_auth_verify.
#include <sodium.h>

#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"

namespace net {
namespace {

bool Ready() {
  // The function-local static runs sodium_init once, even when threads arrive together. It returns
  // 1 when the library is already set up, so only a negative value is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

// The arrays go to crypto_auth as they are; a size mismatch stops the build.
static_assert(crypto_auth_BYTES == kProofBytes && crypto_auth_KEYBYTES == kKeyBytes);

bool LoadKeyFile(const std::string& path, Key& key, std::string& error) {
  if (!Ready()) {
    error = "the crypto library cannot start";
    return false;
  }
  std::string text;
  if (!ReadKeyText(path, text, error)) return false;
  // Hashing turns text of 16 to 4096 bytes into a key of fixed size; the wipe has to come after
  // it.
  crypto_hash_sha256(key.bytes, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  sodium_memzero(text.data(), text.size());
  return true;
}

void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]) {
  Ready();
  randombytes_buf(challenge, kChallengeBytes);
}

void MakeProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
               std::uint8_t (&proof)[kProofBytes]) {
  Ready();
  crypto_auth(proof, challenge, kChallengeBytes, key.bytes);
}

bool CheckProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
                const std::uint8_t (&proof)[kProofBytes]) {
  Ready();
  return crypto_auth_verify(proof, challenge, kChallengeBytes, key.bytes) == 0;
}

}  // namespace net
