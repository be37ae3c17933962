// Where the Linux link's peers meet (platform/posix/runtime_dir_posix.h).
//
// Implements: the per-user runtime folder ($XDG_RUNTIME_DIR/zerafin, else ~/.zerafin-run, the
//   home from $HOME or the user database), made 0700 when missing and refused unless it is a
//   real folder of this user's that nobody else may enter; the socket path of a window class
//   inside it.
// Emulates: the session-wide namespace of window classes that Windows has: one name, one peer,
//   for every program of the user.
// Leaves out: peers of other users, and class names that are not plain names.
#include "platform/posix/runtime_dir_posix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads errno, so call it before anything else can overwrite the failing call's value.
std::string Failed(const std::string& call, const std::string& path) {
  return call + " " + path + " failed: " + std::strerror(errno);
}

}  // namespace

bool PeerRuntimeDir(std::string& dir, std::string& error) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    dir = std::string(xdg) + "/zerafin";
  } else {
    // Without a runtime directory, a folder in the user's home: a fixed name in /tmp could be
    // made first by another user, and the link would be denied for good.
    std::string home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
      home = env;
    } else if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 &&
               found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      home = found->pw_dir;
    } else {
      error = "neither XDG_RUNTIME_DIR nor a home folder is set; the link has nowhere to live";
      return false;
    }
    dir = home + "/.zerafin-run";
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Failed("mkdir", dir);
    return false;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = Failed("lstat", dir);
    return false;
  }
  // Anybody who could replace or read this directory could impersonate the peer.
  if (S_ISLNK(st.st_mode)) {
    error = "the runtime directory " + dir + " is a symbolic link; refusing to use it";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = "the runtime directory " + dir + " is not a directory; refusing to use it";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = "the runtime directory " + dir + " belongs to user " + std::to_string(st.st_uid) +
            ", not to this user; refusing to use it";
    return false;
  }
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "the runtime directory " + dir + " has mode " + mode +
            " (it must be 0700); refusing to use it";
    return false;
  }
  return true;
}

bool PeerSocketPath(const std::string& dir, const char* window_class, std::string& path,
                    std::string& error) {
  const std::size_t n = window_class == nullptr ? 0 : std::strlen(window_class);
  bool plain = n > 0 && n <= 32;
  // With no '/' or '.' allowed, the name cannot lead out of `dir`.
  for (std::size_t i = 0; plain && i < n; ++i) {
    const char c = window_class[i];
    plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }
  if (!plain) {
    error = std::string("the window class '") + (window_class ? window_class : "") +
            "' is not a plain name";
    return false;
  }
  path = dir + "/" + window_class;
  // Equality is refused to leave room for the terminating null: with Linux's 108-byte sun_path,
  // 107 characters pass and 108 do not.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = "the socket path " + path + " is too long";
    return false;
  }
  return true;
}
