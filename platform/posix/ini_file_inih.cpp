// The INI reader and writer on Linux (settings/settings.h: ReadIniFile, WriteIniValues).
//
// Implements: reading with inih, the parser Debian ships as libinih, one line at a time so each
//   key knows its line; writing a changed copy (SetIniValues) beside the file and renaming it
//   over it, through a link to the file it names, keeping the file's permissions; programs that
//   share one file (the cockpit's four displays closing together) take turns under a lock on a
//   file beside it, so none loses another's update.
// Emulates: nothing.
// Leaves out: nothing the settings ask for.
#include <fcntl.h>
#include <ini.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/posix/ini_inih.h"

namespace {

// Feeds inih one line at a time and counts them, so each key knows its line.
struct LineReader {
  const std::string* text;
  std::size_t pos = 0;
  int line = 0;
  bool at_line_start = true;
  IniContents* contents;
};

char* ReadLine(char* str, int num, void* stream) {
  auto* r = static_cast<LineReader*>(stream);
  if (r->pos >= r->text->size() || num <= 1) return nullptr;
  if (r->at_line_start) ++r->line;
  std::size_t n = 0;
  const std::size_t room = static_cast<std::size_t>(num - 1);
  while (n < room && r->pos < r->text->size()) {
    const char c = (*r->text)[r->pos++];
    str[n++] = c;
    if (c == '\n') break;
  }
  str[n] = '\0';
  r->at_line_start = n > 0 && str[n - 1] == '\n';
  return str;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* r = static_cast<LineReader*>(user);
  r->contents->entries.push_back({section, name, value, r->line});
  return 1;
}

// A settings file is read only when it is a regular file of at most kMaxSettingsBytes: a device,
// a FIFO or a huge file would hang the start or take the memory.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

bool ReadText(const std::string& path, std::string& text, bool& missing, std::string& error) {
  // Non-blocking, so that opening a FIFO with no writer does not wait for one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    error = "is not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxSettingsBytes) {
    close(fd);
    error = "is larger than 1 MB";
    return false;
  }
  text.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot be read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxSettingsBytes) {  // it grew while we read
      close(fd);
      error = "is larger than 1 MB";
      return false;
    }
  }
  close(fd);
  return true;
}

}  // namespace

bool ParseIniText(const std::string& text, IniContents& contents) {
  contents = {};
  LineReader reader{&text, 0, 0, true, &contents};
  const int result = ini_parse_stream(&ReadLine, &reader, &OnEntry, &reader);
  if (result > 0) contents.bad_line = result;
  return result >= 0;
}

bool ReadIniFile(const std::string& path, IniContents& contents, bool& missing,
                 std::string& error) {
  missing = false;
  std::string text;
  if (!ReadText(path, text, missing, error)) return false;
  if (!ParseIniText(text, contents)) {
    error = "cannot be parsed";
    return false;
  }
  return true;
}

namespace {

// An exclusive lock on FILE.lock for the life of the object; waits at most about 2 s for
// another program to finish its write.
class WriteTurn {
 public:
  explicit WriteTurn(const std::string& target) {
    // Never through a link: a FILE.lock that points elsewhere must not make or lock its target.
    fd_ = open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
      error_ = errno == ELOOP ? "is a symbolic link; the settings are not written through it"
                              : std::string("cannot be opened: ") + std::strerror(errno);
      return;
    }
    for (int i = 0; i < 200; ++i) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = std::string("cannot be locked: ") + std::strerror(errno);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    error_ = "another program keeps writing the file";
  }
  ~WriteTurn() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;
  bool Held() const { return held_; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string error_;
};

}  // namespace

bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values,
                    std::string& error) {
  // Write through a link to the file it names, and keep the file's permissions.
  char resolved[PATH_MAX];
  const std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  const WriteTurn turn(target);
  if (!turn.Held()) {
    error = target + ".lock: " + turn.Error();
    return false;
  }
  std::string text;
  bool missing = false;
  if (!ReadText(target, text, missing, error) && !missing) return false;
  IniContents contents;
  ParseIniText(text, contents);
  const std::string updated = SetIniValues(text, contents.entries, section, values);
  struct stat st {};
  const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  std::string temp = target + ".XXXXXX";
  const int temp_fd = mkstemp(temp.data());
  std::FILE* f = temp_fd >= 0 ? fdopen(temp_fd, "wb") : nullptr;
  if (f == nullptr) {
    error = temp + ": " + std::strerror(errno);
    if (temp_fd >= 0) {
      close(temp_fd);
      std::remove(temp.c_str());
    }
    return false;
  }
  const bool written = std::fwrite(updated.data(), 1, updated.size(), f) == updated.size();
  const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!written || !flushed || !closed || chmod(temp.c_str(), mode) != 0 ||
      std::rename(temp.c_str(), target.c_str()) != 0) {
    error = target + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
