// The key with Windows' own crypto services (CNG, bcrypt.dll), the same computation as with
// libsodium on Linux: SHA-256 of the key file, HMAC-SHA-512 of the challenge cut to 32 bytes
// (what libsodium calls crypto_auth), random challenges from the system's generator.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"

namespace net {
namespace {

bool Digest(LPCWSTR algorithm, const std::uint8_t* key, std::size_t key_bytes,
            const std::uint8_t* data, std::size_t data_bytes, std::uint8_t* out, std::size_t out_bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr,
                                  key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0) != 0) {
    return false;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::uint8_t full[64] = {};
  DWORD length = 0, got = 0;
  bool ok = BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                              sizeof length, &got, 0) == 0 &&
            length <= sizeof full && length >= out_bytes &&
            BCryptCreateHash(alg, &hash, nullptr, 0, const_cast<PUCHAR>(key),
                             static_cast<ULONG>(key_bytes), 0) == 0 &&
            BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(data_bytes), 0) == 0 &&
            BCryptFinishHash(hash, full, length, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (ok) std::memcpy(out, full, out_bytes);
  SecureZeroMemory(full, sizeof full);
  return ok;
}

}  // namespace

bool LoadKeyFile(const std::string& path, Key& key, std::string& error) {
  std::string text;
  if (!ReadKeyText(path, text, error)) return false;
  const bool ok = Digest(BCRYPT_SHA256_ALGORITHM, nullptr, 0,
                         reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), key.bytes,
                         kKeyBytes);
  SecureZeroMemory(text.data(), text.size());
  if (!ok) error = "the system's crypto services cannot hash the key file";
  return ok;
}

void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]) {
  BCryptGenRandom(nullptr, challenge, kChallengeBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

void MakeProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
               std::uint8_t (&proof)[kProofBytes]) {
  if (!Digest(BCRYPT_SHA512_ALGORITHM, key.bytes, kKeyBytes, challenge, kChallengeBytes, proof,
              kProofBytes)) {
    std::memset(proof, 0, kProofBytes);
  }
}

bool CheckProof(const Key& key, const std::uint8_t (&challenge)[kChallengeBytes],
                const std::uint8_t (&proof)[kProofBytes]) {
  std::uint8_t want[kProofBytes];
  MakeProof(key, challenge, want);
  // Every byte compared whatever the first difference: the time says nothing about the proof.
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < kProofBytes; ++i) diff = diff | (want[i] ^ proof[i]);
  SecureZeroMemory(want, sizeof want);
  return diff == 0;
}

}  // namespace net
