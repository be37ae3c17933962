/*
 * Reads a bounded amount of a file into a string and trims its end; the upper limit counts bytes
 * before trimming, the lower one after.
 */
#include "peer/net/net_key_file.h"

#include <fstream>

namespace net {

bool ReadKeyText(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the key file " + path;
    return false;
  }
  // One byte over the limit: a read that fills all 4097 proves the file too long without reading
  // the rest.
  text.assign(4097, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > 4096) {
    error = "the key file " + path + " is longer than 4096 bytes";
    return false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  if (text.size() < 16) {
    error = "the key file " + path +
            " holds fewer than 16 bytes (make one with: head -c 32 /dev/urandom | base64 > FILE)";
    return false;
  }
  return true;
}

}  // namespace net
