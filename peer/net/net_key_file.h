#pragma once
// Reading a key file, the same on every platform: at least 16 bytes, at most 4096, trailing
// white space dropped, refused when others may read it. The text is a secret: no message ever
// quotes it.
#include <cstddef>
#include <string>

namespace net {
bool ReadKeyText(const std::string& path, std::string& text, std::string& error);

// A key's text as a key file holds it (or a browser keeps it): drops its trailing white space,
// and says whether what is left is too long or too short to be a key.
enum class KeyTextFault { kNone, kTooLong, kTooShort };
inline constexpr std::size_t kMinKeyTextBytes = 16;
inline constexpr std::size_t kMaxKeyTextBytes = 4096;
KeyTextFault TrimKeyText(std::string& text);

// A new key: 32 bytes from the system's random generator, as 64 hexadecimal digits and a line
// end, in a new file at `path` that only its owner may read (on Linux, mode 0600). An existing
// file is never overwritten. Implemented with the platform's crypto (net_key_platform).
bool MakeKeyFile(const std::string& path, std::string& error);
// The key text for 32 random bytes.
std::string KeyTextOf(const unsigned char (&random)[32]);
// The platform's (key_file_platform): whether users other than its owner may read the file at
// `path`, with its permission bits in `mode` then (as chmod takes them); false where the file
// cannot be looked at or the platform keeps no such bits.
bool KeyFileOpenToOthers(const std::string& path, unsigned& mode);
}  // namespace net
