// Whether a key file is private, on Linux (peer/net/net_key_file.h: KeyFileOpenToOthers).
//
// Implements: the file's permission bits (stat, through a link to the file it names): open to
//   others when its group or anyone else has any permission on it.
// Emulates: nothing.
// Leaves out: access control lists beyond the permission bits.
#include <sys/stat.h>

#include "peer/net/net_key_file.h"

namespace net {

bool KeyFileOpenToOthers(const std::string& path, unsigned& mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  mode = static_cast<unsigned>(st.st_mode & 07777);
  return true;
}

}  // namespace net
