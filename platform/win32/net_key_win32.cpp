// The network key's primitives on Windows (peer/net/net_access.h: LoadKeyFile, KeyOfText,
// MakeChallenge, KeyedHash) with the system's own crypto services (CNG, bcrypt.dll).
//
// Implements: new key files (MakeKeyFile: BCryptGenRandom, CREATE_NEW), the key as SHA-256 of
//   the key file's text (read by peer/net/net_key_file.h), the
//   keyed hash as HMAC-SHA-512 of the parts cut to 32 bytes, random challenges from the system's
//   preferred generator; the key file's text and the digests are wiped after use.
// Emulates: libsodium's crypto_auth (HMAC-SHA-512-256), so that a Windows and a Linux zerafinSIM
//   prove the same key to each other and seal frames alike.
// Leaves out: nothing the network asks for.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "peer/net/net_access.h"
#include "peer/net/net_key_file.h"

namespace net {
namespace {

// The hash (or, with a key, the HMAC) of the parts, cut to out_bytes. The algorithm's handle is
// opened once: opening it is the slow part, and a handle serves any thread.
bool Digest(bool hmac, const std::uint8_t* key, std::size_t key_bytes,
            std::initializer_list<Bytes> parts, std::uint8_t* out, std::size_t out_bytes) {
  static BCRYPT_ALG_HANDLE const sha256 = [] {
    BCRYPT_ALG_HANDLE alg = nullptr;
    return BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 ? alg : nullptr;
  }();
  static BCRYPT_ALG_HANDLE const hmac512 = [] {
    BCRYPT_ALG_HANDLE alg = nullptr;
    return BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA512_ALGORITHM, nullptr,
                                       BCRYPT_ALG_HANDLE_HMAC_FLAG) == 0 ? alg : nullptr;
  }();
  BCRYPT_ALG_HANDLE alg = hmac ? hmac512 : sha256;
  if (alg == nullptr) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::uint8_t full[64] = {};
  DWORD length = 0, got = 0;
  bool ok = BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                              sizeof length, &got, 0) == 0 &&
            length <= sizeof full && length >= out_bytes &&
            BCryptCreateHash(alg, &hash, nullptr, 0, const_cast<PUCHAR>(key),
                             static_cast<ULONG>(key_bytes), 0) == 0;
  for (const Bytes& part : parts) {
    ok = ok && BCryptHashData(hash, const_cast<PUCHAR>(part.data), static_cast<ULONG>(part.size), 0) == 0;
  }
  ok = ok && BCryptFinishHash(hash, full, length, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  if (ok) std::memcpy(out, full, out_bytes);
  SecureZeroMemory(full, sizeof full);
  return ok;
}

}  // namespace

bool MakeKeyFile(const std::string& path, std::string& error) {
  unsigned char random[32];
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, random, sizeof random,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    error = "the system's random generator failed";
    return false;
  }
  std::string text = KeyTextOf(random);
  SecureZeroMemory(random, sizeof random);
  // A new file only; the folder's access rights apply (a user's own folder is theirs alone).
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    error = why == ERROR_FILE_EXISTS ? "the key file " + path + " is there already; a key is never overwritten"
                                     : "cannot make the key file " + path + " (error " + std::to_string(why) + ")";
    SecureZeroMemory(text.data(), text.size());
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size() && FlushFileBuffers(file);
  CloseHandle(file);
  SecureZeroMemory(text.data(), text.size());
  if (!ok) {
    DeleteFileA(path.c_str());
    error = "cannot write the key file " + path;
    return false;
  }
  return true;
}

bool LoadKeyFile(const std::string& path, Key& key, std::string& error) {
  std::string text;
  if (!ReadKeyText(path, text, error)) return false;
  const bool ok = Digest(false, nullptr, 0,
                         {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}},
                         key.bytes, kKeyBytes);
  SecureZeroMemory(text.data(), text.size());
  if (!ok) error = "the system's crypto services cannot hash the key file";
  return ok;
}

bool KeyOfText(std::string text, Key& key, std::string& error) {
  const KeyTextFault fault = TrimKeyText(text);
  if (fault == KeyTextFault::kTooLong) error = "the key is longer than 4096 bytes";
  if (fault == KeyTextFault::kTooShort) error = "the key is shorter than 16 bytes";
  bool ok = fault == KeyTextFault::kNone;
  if (ok) {
    ok = Digest(false, nullptr, 0, {{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}},
                key.bytes, kKeyBytes);
    if (!ok) error = "the system's crypto services cannot hash the key";
  }
  SecureZeroMemory(text.data(), text.size());
  return ok;
}

void MakeChallenge(std::uint8_t (&challenge)[kChallengeBytes]) {
  BCryptGenRandom(nullptr, challenge, kChallengeBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

void KeyedHash(const std::uint8_t (&key)[kKeyBytes], std::initializer_list<Bytes> parts,
               std::uint8_t (&out)[kMacBytes]) {
  // A hash that cannot be made is all zeros: it matches no peer's, so the connection ends.
  if (!Digest(true, key, kKeyBytes, parts, out, kMacBytes)) std::memset(out, 0, kMacBytes);
}

}  // namespace net
