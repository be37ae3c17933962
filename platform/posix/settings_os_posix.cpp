// Settings lookup services on Linux (settings/settings.h, SettingsOs).
//
// Implements: the program's folder and name (/proc/self/exe), the environment, whether a
//   settings file is there (a regular file).
// Emulates: a console: standard error always counts as read (a terminal, a script or the
//   session's log), so problems go there and no box is shown.
// Leaves out: nothing the settings ask for.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "settings/settings.h"

namespace {

class SettingsOsPosix : public SettingsOs {
 public:
  SettingsFolderStyle Style() override { return SettingsFolderStyle::Posix; }

  std::string ProgramFolder() override {
    const std::string p = ProgramPath();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
  }

  std::string ProgramName() override {
    const std::string p = ProgramPath();
    return p.substr(p.rfind('/') + 1);
  }

  std::optional<std::string> Environment(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }

  bool FileExists(const std::string& path) override {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  static std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  }

  // A program started from a terminal, a script or a session log has its stderr read.
  bool HasConsole() override { return true; }
};

}  // namespace

SettingsOs& PlatformSettingsOs() {
  static SettingsOsPosix os;
  return os;
}
