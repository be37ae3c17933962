// The network key's primitives on Linux (peer/net/net_access.h: LoadKeyFile, KeyOfText,
// MakeChallenge, KeyedHash) with libsodium.
//
// Implements: new key files (MakeKeyFile: randombytes_buf, created 0600 and exclusive), the key
//   as SHA-256 of the key file's text (read by peer/net/net_key_file.h), the
//   keyed hash as HMAC-SHA-512-256 (crypto_auth_hmacsha512256) of the parts, random challenges
//   from randombytes_buf; the key file's text and the hash's state are wiped after use.
// Emulates: nothing.
// Leaves out: nothing the network asks for.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"

namespace net {
namespace {

bool Ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

static_assert(crypto_auth_hmacsha512256_BYTES == kMacBytes &&
              crypto_auth_hmacsha512256_KEYBYTES == kKeyBytes);

bool MakeKeyFile(const std::string& path, std::string& error) {
  if (!Ready()) {
    error = "the crypto library cannot start";
    return false;
  }
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  std::string text = KeyTextOf(random);
  sodium_memzero(random, sizeof random);
  // Made readable by its owner alone from the first byte on; never over another file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno == EEXIST ? "the key file " + path + " is there already; a key is never overwritten"
                            : "cannot make the key file " + path + ": " + std::strerror(errno);
    sodium_memzero(text.data(), text.size());
    return false;
  }
  const ssize_t written = write(fd, text.data(), text.size());
  const bool synced = fsync(fd) == 0;
  const int saved = errno;
  close(fd);
  sodium_memzero(text.data(), text.size());
  if (written != static_cast<ssize_t>(text.size()) || !synced) {
    unlink(path.c_str());
    error = "cannot write the key file " + path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

bool LoadKeyFile(const std::string& path, Key& key, std::string& error) {
  if (!Ready()) {
    error = "the crypto library cannot start";
    return false;
  }
  std::string text;
  if (!ReadKeyText(path, text, error)) return false;
  crypto_hash_sha256(key.bytes, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  sodium_memzero(text.data(), text.size());
  return true;
}

bool KeyOfText(std::string text, Key& key, std::string& error) {
  if (!Ready()) {
    error = "the crypto library cannot start";
    return false;
  }
  const KeyTextFault fault = TrimKeyText(text);
  if (fault == KeyTextFault::kTooLong) error = "the key is longer than 4096 bytes";
  if (fault == KeyTextFault::kTooShort) error = "the key is shorter than 16 bytes";
  if (fault == KeyTextFault::kNone) {
    crypto_hash_sha256(key.bytes, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  sodium_memzero(text.data(), text.size());
  return fault == KeyTextFault::kNone;
}

void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]) {
  Ready();
  randombytes_buf(challenge, kChallengeBytes);
}

void KeyedHash(const std::uint8_t (&key)[kKeyBytes], std::initializer_list<Bytes> parts,
               std::uint8_t (&out)[kMacBytes]) {
  Ready();
  crypto_auth_hmacsha512256_state state;
  crypto_auth_hmacsha512256_init(&state, key, kKeyBytes);
  for (const Bytes& part : parts) crypto_auth_hmacsha512256_update(&state, part.data, part.size);
  crypto_auth_hmacsha512256_final(&state, out);
  sodium_memzero(&state, sizeof state);
}

}  // namespace net
