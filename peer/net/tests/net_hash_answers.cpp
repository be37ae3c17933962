// The key's primitives of this platform on fixed inputs, one line each, for a comparison with
// another implementation (page_hashes_test.js: the page's hashes against libsodium's):
//   hmac KEY DATA MAC    the keyed hash of DATA under KEY (hexadecimal)
//   key TEXT KEY         the key of a key's TEXT (its hexadecimal bytes)
#include <cstdio>
#include <string>
#include <vector>

#include "peer/net/net_access.h"

namespace {

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s.empty() ? "-" : s;
}

}  // namespace

int main() {
  // Lengths around SHA-512's block of 128 bytes and SHA-256's of 64, where padding changes.
  for (const std::size_t size : {0, 1, 31, 32, 63, 64, 111, 112, 127, 128, 129, 255, 1000, 4096}) {
    std::uint8_t key[net::kKeyBytes];
    for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(size * 7 + i * 13);
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 31 + size);
    std::uint8_t mac[net::kMacBytes];
    net::KeyedHash(key, {{data.data(), data.size()}}, mac);
    std::printf("hmac %s %s %s\n", Hex(key, sizeof key).c_str(), Hex(data.data(), size).c_str(),
                Hex(mac, sizeof mac).c_str());
  }
  const std::vector<std::string> texts = {"0123456789abcdef", "correct horse battery staple",
                                          "a key of UTF-8: \xc3\xa9t\xc3\xa9 \xe2\x9c\x88 cockpit",
                                          std::string(4096, 'k')};
  for (const std::string& text : texts) {
    net::Key key;
    std::string error;
    if (!net::KeyOfText(text, key, error)) {
      std::fprintf(stderr, "net_hash_answers: %s\n", error.c_str());
      return 1;
    }
    std::printf("key %s %s\n",
                Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()).c_str(),
                Hex(key.bytes, sizeof key.bytes).c_str());
  }
  return 0;
}
