// The INI reader and writer on Windows (settings/settings.h: ReadIniFile, WriteIniValues).
//
// Implements: reading every section with the system's profile services
//   (GetPrivateProfileSectionNamesA, GetPrivateProfileSectionA) and writing a key back in place
//   with WritePrivateProfileStringA, which keeps the file's other lines and its comments.
// Emulates: the lines of the entries and the first bad line, for the messages, found in the
//   file's text afterwards; inline comments after a value (" ; ..."), dropped as on Linux.
// Leaves out: the layout of a rewritten line (the system writes "key=value").
#include <windows.h>

#include <vector>

#include "settings/settings.h"

namespace {

std::string Trim(const std::string& s) {
  const char* space = " \t\r\n";
  const std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return {};
  const std::size_t b = s.find_last_not_of(space);
  return s.substr(a, b - a + 1);
}

// The profile services look relative names up in the Windows folder: always pass a full path.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

// Null-separated strings up to the empty one, as the profile services return them.
std::vector<std::string> Strings(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < length && buffer[i] != '\0') {
    std::string s(&buffer[i]);
    i += s.size() + 1;
    out.push_back(std::move(s));
  }
  return out;
}

template <typename Call>
std::vector<std::string> ReadStrings(Call call) {
  std::vector<char> buffer(4096);
  for (;;) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    // A full buffer comes back as its size less two: ask again with more room.
    if (n + 2 < buffer.size() || buffer.size() >= (1u << 22)) return Strings(buffer, n);
    buffer.resize(buffer.size() * 4);
  }
}

// The line of each entry and the first line that is neither a section, a key nor a comment,
// for the messages: the profile services give the entries in file order but not their lines.
void NumberLines(const std::string& text, IniContents& contents) {
  std::string section;
  std::size_t next = 0;  // entries are matched in file order
  int number = 0;
  std::size_t start = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      if (close != std::string::npos) {
        section = Trim(line.substr(1, close - 1));
        continue;
      }
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (contents.bad_line == 0) contents.bad_line = number;
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    for (std::size_t i = next; i < contents.entries.size(); ++i) {
      IniEntry& e = contents.entries[i];
      if (e.line == 0 && lstrcmpiA(e.section.c_str(), section.c_str()) == 0 &&
          lstrcmpiA(e.key.c_str(), key.c_str()) == 0) {
        e.line = number;
        if (i == next) ++next;
        break;
      }
    }
  }
}

std::string ReadText(HANDLE file) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // Settings files are small; a runaway one is read no further than this.
  while (text.size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    text.append(buffer, got);
  }
  return text;
}

}  // namespace

bool ReadIniFile(const std::string& path, IniContents& contents, bool& missing,
                 std::string& error) {
  contents = {};
  missing = false;
  const std::string full = FullPath(path);
  HANDLE file = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error = "cannot be read (error " + std::to_string(code) + ")";
    return false;
  }
  // Only a regular file of at most 1 MB: a device or a huge file would hang the start or take
  // the memory, and the system's profile reader would read it whole.
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error = "is not a regular file";
    return false;
  }
  if (!GetFileSizeEx(file, &size) || size.QuadPart > (1 << 20)) {
    CloseHandle(file);
    error = "is larger than 1 MB";
    return false;
  }
  const std::string text = ReadText(file);
  CloseHandle(file);
  const auto sections = ReadStrings([&full](char* b, DWORD n) {
    return GetPrivateProfileSectionNamesA(b, n, full.c_str());
  });
  for (const std::string& section : sections) {
    const auto lines = ReadStrings([&](char* b, DWORD n) {
      return GetPrivateProfileSectionA(section.c_str(), b, n, full.c_str());
    });
    for (const std::string& line : lines) {
      const std::string line_text = Trim(line);
      if (line_text.empty() || line_text[0] == ';' || line_text[0] == '#') continue;
      const std::size_t eq = line_text.find('=');
      if (eq == std::string::npos) continue;
      std::string value = line_text.substr(eq + 1);
      // An inline comment after the value, as the Linux reader drops it.
      for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
          value.resize(i);
          break;
        }
      }
      contents.entries.push_back({section, Trim(line_text.substr(0, eq)), Trim(value), 0});
    }
  }
  NumberLines(text, contents);
  return true;
}

bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values,
                    std::string& error) {
  const std::string full = FullPath(path);
  for (const auto& [key, value] : values) {
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), full.c_str())) {
      error = full + ": cannot be written (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
  }
  return true;
}
