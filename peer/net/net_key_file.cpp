/*
 * Turns a key file into the text that is hashed into the key, and random bytes into such a text.
 * ReadKeyText refuses a file that others may read before it takes in any of its contents, reads a
 * bounded amount and leaves the verdict on the length to TrimKeyText.
 */
#include "peer/net/net_key_file.h"

#include <cstdio>
#include <fstream>

namespace net {

bool ReadKeyText(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the key file " + path;
    return false;
  }
  // A key others can read is no secret: refused until it is made private.
  if (unsigned bits = 0; KeyFileOpenToOthers(path, bits)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", bits & 07777);
    error = "the key file " + path + " can be read by other users (mode " + mode +
            "); make it private with: chmod 600 " + path;
    return false;
  }
  // One byte past the limit is asked for, so that a longer file arrives as 4097 bytes and is
  // refused instead of being cut to a key that looks valid.
  text.assign(kMaxKeyTextBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early; gcount tells how many bytes really came.
  text.resize(static_cast<std::size_t>(in.gcount()));
  switch (TrimKeyText(text)) {
    case KeyTextFault::kTooLong:
      error = "the key file " + path + " is longer than 4096 bytes";
      return false;
    case KeyTextFault::kTooShort:
      error = "the key file " + path +
              " holds fewer than 16 bytes (make one with: zerafinSIM --make-key FILE)";
      return false;
    case KeyTextFault::kNone:
      break;
  }
  return true;
}

KeyTextFault TrimKeyText(std::string& text) {
  // The length as read, white space and all: a file of 5000 spaces is not a key.
  if (text.size() > kMaxKeyTextBytes) return KeyTextFault::kTooLong;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text.size() < kMinKeyTextBytes ? KeyTextFault::kTooShort : KeyTextFault::kNone;
}

std::string KeyTextOf(const unsigned char (&random)[32]) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : random) {
    // High half first: 0x3A becomes "3a".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text + "\n";
}

}  // namespace net
