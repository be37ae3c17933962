// Whether a key file is private, on Windows (peer/net/net_key_file.h: KeyFileOpenToOthers).
//
// Implements: a look at the file's access control list: an entry that lets everyone, the PC's
//   users or any signed-in user read it (or no list at all) gives a warning on standard error.
// Emulates: nothing.
// Leaves out: refusing such a file, as the permission bits do on Linux: a list is the folder's
//   and the user's business, and refusing on it could lock out a setup that works; the warning
//   says what to change.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "peer/net/net_key_file.h"

namespace net {
namespace {

bool OthersMayRead(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool others = dacl == nullptr;  // no list at all: anyone may do anything
  const char* const groups[] = {"S-1-1-0" /* Everyone */, "S-1-5-32-545" /* Users */,
                                "S-1-5-11" /* Authenticated Users */};
  for (DWORD i = 0; !others && dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0) continue;
    for (const char* text : groups) {
      PSID sid = nullptr;
      if (!ConvertStringSidToSidA(text, &sid)) continue;
      others = others || EqualSid(sid, &allowed->SidStart);
      LocalFree(sid);
    }
  }
  LocalFree(descriptor);
  return others;
}

}  // namespace

bool KeyFileOpenToOthers(const std::string& path, unsigned&) {
  if (OthersMayRead(path)) {
    // Only zerafinSIM reads key files; its lines carry its name.
    const std::string line = "zerafinSIM: warning: the key file " + path +
                             " can be read by other users of this PC; let only your own "
                             "account read it (the file's Properties, Security)\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return false;
}

}  // namespace net
