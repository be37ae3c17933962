#pragma once
// Reading a key file, the same on every platform: at least 16 bytes, at most 4096, trailing
// white space dropped. The text is a secret: no message ever quotes it.
#include <string>

namespace net {
bool ReadKeyText(const std::string& path, std::string& text, std::string& error);
}  // namespace net
