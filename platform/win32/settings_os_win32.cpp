// Settings lookup services on Windows (settings/settings.h, SettingsOs).
//
// Implements: the program's folder and name (GetModuleFileNameA, without ".exe"), the
//   environment, whether a settings file is there, and whether standard error reaches anyone
//   (a console, or a redirected handle).
// Emulates: nothing.
// Leaves out: nothing the settings ask for.
#include <windows.h>

#include "settings/settings.h"

namespace {

class SettingsOsWin32 : public SettingsOs {
 public:
  SettingsFolderStyle Style() override { return SettingsFolderStyle::Windows; }

  std::string ProgramFolder() override {
    const std::string p = ProgramPath();
    const std::size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
  }

  std::string ProgramName() override {
    const std::string p = ProgramPath();
    std::string name = p.substr(p.find_last_of("\\/") + 1);
    if (name.size() > 4 && lstrcmpiA(name.c_str() + name.size() - 4, ".exe") == 0) {
      name.resize(name.size() - 4);
    }
    return name;
  }

  static std::string ProgramPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
  }

  std::optional<std::string> Environment(const std::string& name) override {
    char value[32768];
    const DWORD n = GetEnvironmentVariableA(name.c_str(), value, sizeof(value));
    if (n == 0 || n >= sizeof(value)) return std::nullopt;
    return std::string(value, n);
  }

  bool FileExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  // A GUI program started from Explorer has no console; one started from a console or with
  // its stderr redirected has one to write to.
  bool HasConsole() override {
    if (GetConsoleWindow() != nullptr) return true;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    return err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN;
  }
};

}  // namespace

SettingsOs& PlatformSettingsOs() {
  static SettingsOsWin32 os;
  return os;
}
