// Whether a key file is private, in a browser's page (peer/net/net_key_file.h:
// KeyFileOpenToOthers).
//
// Implements: nothing to look at: a page's files are its own, in memory.
// Emulates: nothing.
// Leaves out: permission bits (a page has no other users).
#include "peer/net/net_key_file.h"

namespace net {

bool KeyFileOpenToOthers(const std::string& path, unsigned& mode) {
  (void)path;
  (void)mode;
  return false;
}

}  // namespace net
