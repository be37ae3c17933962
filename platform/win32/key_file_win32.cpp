// Whether a key file is private, on Windows (peer/net/net_key_file.h: KeyFileOpenToOthers).
//
// Implements: nothing to look at: Windows keeps no permission bits.
// Emulates: a file that only its owner may read, always.
// Leaves out: the file's access control list (who may read it is the folder's and the user's
//   business there; a user's own folders are closed to other users by default).
#include "peer/net/net_key_file.h"

namespace net {

bool KeyFileOpenToOthers(const std::string&, unsigned&) { return false; }

}  // namespace net
