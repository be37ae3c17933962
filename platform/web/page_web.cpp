// The web backends' shared page services (platform/web/page_web.h).
#include "platform/web/page_web.h"

#include <emscripten/emscripten.h>
#include <unistd.h>

#include <vector>

EM_JS(int, zerafin_this_program, (char* out, int size), {
  var name = typeof thisProgram == "string" ? thisProgram : "";
  stringToUTF8(name, out, size);
  return lengthBytesUTF8(name);
});

EM_JS(int, zerafin_url_setting, (const char* name, char* out, int size), {
  var value = null;
  try {
    value = new URLSearchParams(location.search).get(UTF8ToString(name));
  } catch (e) {
  }
  if (value === null) return -1;
  stringToUTF8(value, out, size);
  return lengthBytesUTF8(value);
});

EM_JS(void, zerafin_frame_shown, (int with_data), {
  if (typeof ZerafinNet != "undefined" && ZerafinNet && typeof ZerafinNet.frame == "function") {
    ZerafinNet.frame(with_data != 0);
  }
});

namespace {

// The program starts in its folder, as a desktop program started beside its files.
const bool in_program_folder = chdir(kWebProgramFolder) == 0;

}  // namespace

std::string WebProgramName() {
  (void)in_program_folder;
  std::vector<char> buffer(256);
  const int length = zerafin_this_program(buffer.data(), static_cast<int>(buffer.size()));
  std::string path(buffer.data(), static_cast<std::size_t>(length) < buffer.size()
                                      ? static_cast<std::size_t>(length)
                                      : buffer.size() - 1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> WebUrlSetting(const char* name) {
  std::vector<char> buffer(1024);
  const int length = zerafin_url_setting(name, buffer.data(), static_cast<int>(buffer.size()));
  if (length < 0) return std::nullopt;
  // A longer value than any setting has is cut; the setting then reads as a bad value.
  const std::size_t n = static_cast<std::size_t>(length) < buffer.size()
                            ? static_cast<std::size_t>(length)
                            : buffer.size() - 1;
  return std::string(buffer.data(), n);
}

void WebFrameShown(bool with_data) { zerafin_frame_shown(with_data ? 1 : 0); }
