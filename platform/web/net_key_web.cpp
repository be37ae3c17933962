// The network key's primitives in a browser's page (peer/net/net_access.h: KeyedHash,
// MakeChallenge, KeyOfText, LoadKeyFile), over the hashes of
// web/zerafin_net.js (ZerafinNet.hmac512_256, sha256, random).
//
// Implements: the keyed hash as HMAC-SHA-512 cut to 32 bytes (the parts one after the other),
//   the key as SHA-256 of the key's text with its trailing white space dropped (16 to 4096
//   bytes, as a key file's), random challenges from the browser's crypto.getRandomValues; the
//   buffers that held the key's text or a hash's input are wiped after use.
// Emulates: libsodium's crypto_auth (HMAC-SHA-512-256), so that the page proves the same key to
//   zerafinSIM and seals frames alike; a page over plain HTTP is not a secure context, so the
//   browser's crypto.subtle cannot be used.
// Leaves out: key files (a page has none: the key is typed into it and kept by the browser, so
//   LoadKeyFile and MakeKeyFile refuse).
#include <emscripten/emscripten.h>

#include <cstring>
#include <vector>

#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"

namespace net {
namespace {

// HEAPU8 is read afresh in each call: memory may have grown since the last.
EM_JS(void, zerafin_hmac512_256, (const std::uint8_t* key, const std::uint8_t* data, int size,
                                  std::uint8_t* out), {
  const mac = ZerafinNet.hmac512_256(HEAPU8.slice(key, key + 32), HEAPU8.subarray(data, data + size));
  HEAPU8.set(mac.subarray(0, 32), out);
});

EM_JS(void, zerafin_sha256, (const std::uint8_t* data, int size, std::uint8_t* out), {
  HEAPU8.set(ZerafinNet.sha256(HEAPU8.subarray(data, data + size)).subarray(0, 32), out);
});

EM_JS(void, zerafin_random, (std::uint8_t* out, int size), {
  HEAPU8.set(ZerafinNet.random(size), out);
});

void Wipe(void* p, std::size_t n) {
  volatile auto* b = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}

}  // namespace

void KeyedHash(const std::uint8_t (&key)[kKeyBytes], std::initializer_list<Bytes> parts,
               std::uint8_t (&out)[kMacBytes]) {
  std::size_t size = 0;
  for (const Bytes& part : parts) size += part.size;
  std::vector<std::uint8_t> all(size + 1);  // never empty, so data() is a real place
  std::size_t at = 0;
  for (const Bytes& part : parts) {
    if (part.size != 0) std::memcpy(all.data() + at, part.data, part.size);
    at += part.size;
  }
  zerafin_hmac512_256(key, all.data(), static_cast<int>(size), out);
  Wipe(all.data(), all.size());
}

void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]) {
  zerafin_random(challenge, static_cast<int>(kChallengeBytes));
}

bool LoadKeyFile(const std::string& path, Key& key, std::string& error) {
  (void)path;
  (void)key;
  error = "a page has no key files: the key is typed into the page";
  return false;
}

bool MakeKeyFile(const std::string& path, std::string& error) {
  (void)path;
  error = "a page makes no key files: make one with zerafinSIM --make-key FILE";
  return false;
}

bool KeyOfText(std::string text, Key& key, std::string& error) {
  const KeyTextFault fault = TrimKeyText(text);
  if (fault == KeyTextFault::kTooLong) error = "the key is longer than 4096 bytes";
  if (fault == KeyTextFault::kTooShort) error = "the key is shorter than 16 bytes";
  if (fault == KeyTextFault::kNone) {
    zerafin_sha256(reinterpret_cast<const std::uint8_t*>(text.data()),
                   static_cast<int>(text.size()), key.bytes);
  }
  Wipe(text.data(), text.size());
  return fault == KeyTextFault::kNone;
}

}  // namespace net
