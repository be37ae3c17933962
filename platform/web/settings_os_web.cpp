// The settings' services in a browser (settings/settings.h: SettingsOs, ReadIniFile,
// WriteIniValues).
//
// Implements: the program's folder and name (platform/web/page_web.h), the environment (what
//   the page puts into Module's ENV before the program starts).
// Emulates: a console: the page's console reads the program's lines, so problems go there.
// Leaves out: the settings file: a page has none (it is not found, and nothing is written); what
//   a page chooses comes in its URL (platform/web/page_web.h).
#include <cstdlib>

#include "platform/web/page_web.h"
#include "settings/settings.h"

namespace {

class SettingsOsWeb : public SettingsOs {
 public:
  SettingsFolderStyle Style() override { return SettingsFolderStyle::Posix; }
  std::string ProgramFolder() override { return kWebProgramFolder; }
  std::string ProgramName() override { return WebProgramName(); }
  std::optional<std::string> Environment(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }
  bool FileExists(const std::string&) override { return false; }
  bool HasConsole() override { return true; }
};

}  // namespace

SettingsOs& PlatformSettingsOs() {
  static SettingsOsWeb os;
  return os;
}

bool ReadIniFile(const std::string&, IniContents& contents, bool& missing, std::string& error) {
  contents = {};
  missing = true;
  error = "a page has no settings file";
  return false;
}

bool WriteIniValues(const std::string&, const std::string&,
                    const std::vector<std::pair<std::string, std::string>>&, std::string& error) {
  error = "a page keeps no settings file";
  return false;
}
